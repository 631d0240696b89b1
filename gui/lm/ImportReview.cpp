/*
 * Renders profile fields as quoted, escaped text and compares a stored profile with an incoming
 * one, group by group. Vpn and Proxy turn several fields into one string each, and ImportChanges
 * adds a line only where the before and after strings differ.
 */
#include "ImportReview.h"

#include <cstring>
#include <string>

#include "UService.h"

QString ShownBytes(const char *field, size_t size) {
  // strnlen stops at size, so a field that fills its array without a terminator is never read past
  // its end.
  const size_t n = strnlen(field, size);
  if (n == 0) return QStringLiteral("none");
  QString out = QStringLiteral("\"");
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(field[i]);
    // Backslash and double quote are escaped as well, so the output is unambiguous: the bytes a,
    // 0x09, " give "a\x09\x22".
    if (c >= 0x20 && c < 0x7f && c != '\\' && c != '"')
      out += QLatin1Char(static_cast<char>(c));
    else
      out += QStringLiteral("\\x%1").arg(static_cast<uint>(c), 2, 16, QLatin1Char('0'));
  }
  return out + QLatin1Char('"');
}

namespace {

// N comes from the array type, so the whole field size is always passed.
template <size_t N> QString Shown(const char (&field)[N]) {
  return ShownBytes(field, N);
}

QString Vpn(const LocationProfile &p) {
  // When VPN is off, the program field is not shown at all.
  return p.VpnEnabled ? Shown(p.VpnProgram) : QStringLiteral("off");
}

QString Proxy(const LocationProfile &p) {
  switch (p.ProxyType) {
  case 0:
    return QStringLiteral("direct");
  case 1:
    return QStringLiteral("detected automatically");
  case 3:
    return QStringLiteral("from ") + Shown(p.ProxyConfigUrl);
  case 2: {
    QStringList parts;
    const struct {
      const char *name;
      const Ipv4Slot &slot;
      uint32_t port;
    } entries[] = {{"http", p.HttpProxy, p.HttpPort},
                   {"ssl", p.SslProxy, p.SslPort},
                   {"ftp", p.FtpProxy, p.FtpPort},
                   {"gopher", p.GopherProxy, p.GopherPort},
                   {"socks", p.SocksProxy, p.SocksPort}};
    for (const auto &s : entries) {
      static const uint8_t zero[4] = {0, 0, 0, 0};
      // A slot with an all-zero address and port 0 is left out; an HTTP proxy on port 8080 adds
      // "http <address>:8080".
      if (std::memcmp(s.slot.b, zero, 4) == 0 && s.port == 0) continue;
      parts << QStringLiteral("%1 %2:%3")
                   .arg(QLatin1String(s.name), QString::fromStdString(IpToStr(s.slot)))
                   .arg(s.port);
    }
    // The version is listed when the SOCKS address's first byte or its port is set; a nonzero
    // SocksVersion means v5, and zero means v4.
    if (p.SocksProxy.b[0] || p.SocksPort)
      parts << QStringLiteral("socks v%1").arg(p.SocksVersion ? 5 : 4);
    if (p.NoProxyFor[0]) parts << QStringLiteral("not for ") + Shown(p.NoProxyFor);
    return QStringLiteral("manual: ") +
           (parts.isEmpty() ? QStringLiteral("none") : parts.join(", "));
  }
  default:
    return QStringLiteral("of kind %1").arg(p.ProxyType);
  }
}

} // namespace

QStringList ImportChanges(const LocationProfile &incoming, const LocationProfile *stored) {
  // A value-initialized profile stands in when nothing is stored, so every set incoming item shows
  // as a change from "none", "off" or "direct".
  static const LocationProfile empty{};
  const LocationProfile &was = stored ? *stored : empty;
  QStringList lines;
  auto item = [&](const QString &what, const QString &before, const QString &after) {
    if (before != after) lines << QStringLiteral("%1: %2 -> %3").arg(what, before, after);
  };
  item(QStringLiteral("VPN program (run as root)"), Vpn(was), Vpn(incoming));
  item(QStringLiteral("CA certificate"), Shown(was.CaCertFile), Shown(incoming.CaCertFile));
  item(QStringLiteral("Private key"), Shown(was.PrivateKeyFile), Shown(incoming.PrivateKeyFile));
  item(QStringLiteral("Proxy"), Proxy(was), Proxy(incoming));
  // Only switching the firewall off on an existing profile is reported; new profiles and switching
  // it on add no line.
  if (stored && was.FirewallEnabled && !incoming.FirewallEnabled)
    lines << QStringLiteral("Firewall: on -> off");
  return lines;
}
