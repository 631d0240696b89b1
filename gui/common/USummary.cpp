/*
 * Builds the two-column profile summary tree one section at a time. Each public builder makes a
 * caption-only top-level node through Section and appends caption/value rows under it with
 * AddSummaryRow. The rows shown depend on the profile's flags and choice fields, so a disabled
 * feature leaves out its detail rows. Small helpers format yes/no, dotted addresses and
 * address:port.
 */
#include "USummary.h"

#include <QTreeWidget>
#include <algorithm>

#include "UService.h"

namespace {

// Any nonzero flag reads "Yes".
QString YesNo(unsigned flag) {
  return flag ? QStringLiteral("Yes") : QStringLiteral("No");
}

QString Ip(const Ipv4Slot &slot) {
  return QString::fromStdString(IpToStr(slot));
}

QString ProxyAt(const Ipv4Slot &addr, uint32_t port) {
  return Ip(addr) + ":" + QString::number(port);
}

QTreeWidgetItem *Section(QTreeWidget *tree, const char *caption) {
  return AddSummaryRow(tree, nullptr, QString::fromLatin1(caption), QString());
}

} // namespace

QTreeWidgetItem *AddSummaryRow(QTreeWidget *tree, QTreeWidgetItem *parent, const QString &caption,
                               const QString &value) {
  // The new item is owned by parent or tree, which deletes it; the returned pointer is only for
  // adding children.
  QTreeWidgetItem *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
  item->setText(0, caption);
  item->setText(1, value);
  return item;
}

void AddAdapterSummary(QTreeWidget *tree, const ProfileStatus &status, int32_t LinkType) {
  QTreeWidgetItem *s = Section(tree, "Adapter Information:");
  // LINK_WIRELESS shows only adapter 2, LINK_ETHERNET only adapter 1, and any other value both.
  if (LinkType != LINK_WIRELESS)
    AddSummaryRow(tree, s, "Adapter 1:", FieldText(status.adapters[0].Description));
  if (LinkType != LINK_ETHERNET)
    AddSummaryRow(tree, s, "Adapter 2:", FieldText(status.adapters[1].Description));
}

void AddTcpIpSummary(QTreeWidget *tree, const LocationProfile &p) {
  QTreeWidgetItem *s = Section(tree, "TCP/IP Settings:");
  AddSummaryRow(tree, s, "Is DHCP enabled?", YesNo(p.UseDhcp));
  // Static address rows appear only when DHCP is off.
  if (!p.UseDhcp) {
    AddSummaryRow(tree, s, "IP address:", Ip(p.IpAddress));
    AddSummaryRow(tree, s, "Subnet mask:", Ip(p.SubnetMask));
    AddSummaryRow(tree, s, "Default gateway:", Ip(p.Gateway));
  }
  AddSummaryRow(tree, s, "Is DNS DHCP enabled?", YesNo(p.AutoDns));
  if (!p.AutoDns) {
    QString servers;
    for (int i = 0; i < std::min<int>(p.DnsCount, LM_MAX_DNS); ++i)
      servers += Ip(p.DnsServers[i]) + ",";
    AddSummaryRow(tree, s, "DNS Servers:", servers);
  }
  AddSummaryRow(tree, s, "Connection specific DNS suffix:", FieldText(p.ConnectionDnsSuffix));
  // With appending on, the parent-suffix choice is shown; with it off, the explicit suffix list is
  // shown instead.
  if (p.AppendPrimarySuffixes) {
    AddSummaryRow(tree, s, "Append primary and connection specific DNS suffix?", "Yes");
    AddSummaryRow(tree, s, "Append parent DNS suffix of the primary DNS suffix",
                  YesNo(p.AppendParentSuffixes));
  } else {
    AddSummaryRow(tree, s, "Append primary and connection specific DNS suffix?", "No");
    QString suffixes;
    for (int i = 0; i < std::min<int>(p.DnsSuffixCount, LM_MAX_DNS); ++i)
      suffixes += FieldText(p.DnsSuffixes[i]) + ",";
    AddSummaryRow(tree, s, "DNS Suffixes:", suffixes);
  }
  if (p.RegisterInDns) {
    AddSummaryRow(tree, s, "Register connection's DNS suffix in DNS ?", "Yes");
    AddSummaryRow(tree, s, "Register connection's DNS suffix in DNS registation?",
                  YesNo(p.UseSuffixInRegistration));
  } else {
    AddSummaryRow(tree, s, "Register connection's addres in DNS?", "No");
  }
}

void AddWirelessSummary(QTreeWidget *tree, const LocationProfile &p) {
  QTreeWidgetItem *s = Section(tree, "Wireless settings:");
  AddSummaryRow(tree, s, "Network name(SSID)", FieldText(p.Ssid));
  // ConnectionType 0 is access point, 1 peer to peer with its channel; other values add no row.
  if (p.ConnectionType == 0) {
    AddSummaryRow(tree, s, "Connection type", "Access Point");
  } else if (p.ConnectionType == 1) {
    AddSummaryRow(tree, s, "Connection type", "Peer to Peer");
    AddSummaryRow(tree, s, "Peer to peer channel", QString::number(p.AdHocChannel));
  }
  // Only ENC_NONE and ENC_WEP add rows; any other encryption leaves the section with SSID and
  // connection type alone.
  if (p.DataEncryption == ENC_NONE) {
    AddSummaryRow(tree, s, "Security Encryption", "Disabled");
  } else if (p.DataEncryption == ENC_WEP) {
    // An unknown SecurityMode, WepAuthentication or KeyFormat value gives an empty value, but the
    // row is still added.
    QString bits = p.SecurityMode == SEC_WEP64    ? QStringLiteral("WEP-64 bits")
                   : p.SecurityMode == SEC_WEP128 ? QStringLiteral("WEP-128 bits")
                                                  : QString();
    AddSummaryRow(tree, s, "Security encryption", bits);
    QString auth = p.WepAuthentication == 0   ? QStringLiteral("Open")
                   : p.WepAuthentication == 1 ? QStringLiteral("Share")
                                              : QString();
    AddSummaryRow(tree, s, "Network Authentication", auth);
    AddSummaryRow(tree, s, "Encrypt data transmmission using",
                  "Key" + QString::number(p.WepKeyIndex + 1));
    QString format = p.KeyFormat == 0   ? QStringLiteral("Alphanumeric characters")
                     : p.KeyFormat == 1 ? QStringLiteral("Hexadecimal digits")
                                        : QString();
    AddSummaryRow(tree, s, "Key entry method", format);
  }
}

void AddInternetSummary(QTreeWidget *tree, const LocationProfile &p) {
  QTreeWidgetItem *s = Section(tree, "Internet Settings:");
  AddSummaryRow(tree, s, "Firefox Settings:", QString());
  if (p.UseHomePage) AddSummaryRow(tree, s, "Home Page:", FieldText(p.HomePage));
  // Rows depend on ProxyType; an unknown type adds none here, but the bypass row below can still
  // appear.
  switch (p.ProxyType) {
  case PROXY_DIRECT:
    AddSummaryRow(tree, s, "Proxy Setting:", "Direct connection");
    break;
  case PROXY_AUTODETECT:
    AddSummaryRow(tree, s, "Proxy Setting:", "Automatically detect settings");
    break;
  case PROXY_URL:
    AddSummaryRow(tree, s, "Proxy Setting:", "Use automatic configuration script");
    AddSummaryRow(tree, s, "Automatic proxy script URL:", FieldText(p.ProxyConfigUrl));
    break;
  case PROXY_MANUAL:
    AddSummaryRow(tree, s, "Proxy Setting:", QString());
    // One shared server shows only the HTTP address and port.
    if (p.SameProxyForAll) {
      AddSummaryRow(tree, s, "Use same proxy server:", ProxyAt(p.HttpProxy, p.HttpPort));
    } else {
      AddSummaryRow(tree, s, "HTTP Proxy Server:", ProxyAt(p.HttpProxy, p.HttpPort));
      AddSummaryRow(tree, s, "HTTPS Proxy Server:", ProxyAt(p.SslProxy, p.SslPort));
      AddSummaryRow(tree, s, "FTP Proxy Server:", ProxyAt(p.FtpProxy, p.FtpPort));
      AddSummaryRow(tree, s, "Gopher Proxy Server:", ProxyAt(p.GopherProxy, p.GopherPort));
      // SocksVersion 0 is labelled v4 and 1 v5; other values add no SOCKS row.
      if (p.SocksVersion == 0)
        AddSummaryRow(tree, s, "Socks v4 Proxy Server:", ProxyAt(p.SocksProxy, p.SocksPort));
      else if (p.SocksVersion == 1)
        AddSummaryRow(tree, s, "Socks v5 Proxy Server:", ProxyAt(p.SocksProxy, p.SocksPort));
    }
    break;
  default:
    break;
  }
  QString bypass = FieldText(p.NoProxyFor);
  // The bypass list is shown only when not empty, whatever the proxy type.
  if (!bypass.isEmpty()) AddSummaryRow(tree, s, "Bypass proxy for:", bypass);
}

void AddSecuritySummary(QTreeWidget *tree, uint8_t FirewallEnabled) {
  QTreeWidgetItem *s = Section(tree, "Security Detail:");
  AddSummaryRow(tree, s, "Enable Linux Firewall?", YesNo(FirewallEnabled));
}

void AddVpnSummary(QTreeWidget *tree, uint8_t VpnEnabled, const char (&VpnProgram)[128]) {
  QTreeWidgetItem *s = Section(tree, "VPN Settings:");
  AddSummaryRow(tree, s, "Use VPN with this location profile?", YesNo(VpnEnabled));
  // The program path appears only when VPN is enabled.
  if (VpnEnabled) AddSummaryRow(tree, s, "VPN program path:", FieldText(VpnProgram));
}
