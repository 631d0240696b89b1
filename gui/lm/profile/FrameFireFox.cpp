#include "FrameFireFox.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <algorithm>

#include "FProfileCreate.h"
#include "FrameIPControl.h"
#include "UMessage.h"
#include "URadio.h"
#include "UService.h"

namespace {
QLabel *Label(QWidget *parent, const char *name, const QString &text) {
  auto *l = new QLabel(text, parent);
  l->setObjectName(QLatin1String(name));
  return l;
}
QRadioButton *Radio(QWidget *parent, const char *name, const QString &text, int tag) {
  auto *r = new QRadioButton(text, parent);
  r->setObjectName(QLatin1String(name));
  r->setProperty("tag", tag);
  return r;
}
TFrame_IPControl *Address(QWidget *parent, const char *name) {
  auto *a = new TFrame_IPControl(parent);
  a->setObjectName(QLatin1String(name));
  return a;
}
constexpr int RowHeight = 24;
} // namespace

TFrame_FireFox::TFrame_FireFox(QWidget *parent) : TFrame_InforBasic(parent) {
  setObjectName(QStringLiteral("Frame_FireFox"));
  auto *outer = new QHBoxLayout(this);
  outer->setContentsMargins(8, 6, 8, 4);
  outer->setSpacing(10);

  // Left: home page and the proxy type.
  auto *left = new QVBoxLayout;
  ChkBx_HomePage = new QCheckBox(QStringLiteral("&Use the following home page when applying this profile."), this);
  ChkBx_HomePage->setObjectName(QStringLiteral("ChkBx_HomePage"));
  Label_HomePage = Label(this, "Label_HomePage", QStringLiteral("Home Page:"));
  Edit_HomePage = new QLineEdit(this);
  Edit_HomePage->setObjectName(QStringLiteral("Edit_HomePage"));
  Edit_HomePage->setMaxLength(255);
  Label_HomePage->setBuddy(Edit_HomePage);
  Edit_HomePage->setEnabled(false);
  left->addWidget(ChkBx_HomePage);
  auto *hp = new QHBoxLayout;
  hp->addWidget(Label_HomePage);
  hp->addWidget(Edit_HomePage, 1);
  left->addLayout(hp);
  left->addSpacing(6);
  GrpBx_ConfigProxy = new QGroupBox(QStringLiteral("Configure Proxies to Access the Internet"), this);
  GrpBx_ConfigProxy->setObjectName(QStringLiteral("GrpBx_ConfigProxy"));
  auto *cp = new QVBoxLayout(GrpBx_ConfigProxy);
  RdBtn_DirectConnect =
      Radio(GrpBx_ConfigProxy, "RdBtn_DirectConnect", QStringLiteral("&Direct connection to the Internet"), 0);
  RdBtn_AutoDetect =
      Radio(GrpBx_ConfigProxy, "RdBtn_AutoDetect", QStringLiteral("&Auto-detect proxy settings for this network"), 1);
  RdBtn_ManualProxy = Radio(GrpBx_ConfigProxy, "RdBtn_ManualProxy", QStringLiteral("&Manual proxy configuration"), 2);
  RdBtn_AutoProxy =
      Radio(GrpBx_ConfigProxy, "RdBtn_AutoProxy", QStringLiteral("Au&tomatic proxy configuaration URL:"), 3);
  RdBtn_DirectConnect->setChecked(true);
  Edit_ProxyURL = new QLineEdit(GrpBx_ConfigProxy);
  Edit_ProxyURL->setObjectName(QStringLiteral("Edit_ProxyURL"));
  Edit_ProxyURL->setMaxLength(255);
  Edit_ProxyURL->setAccessibleName(QStringLiteral("Automatic proxy configuration URL"));
  Edit_ProxyURL->setEnabled(false);
  for (QRadioButton *r : {RdBtn_DirectConnect, RdBtn_AutoDetect, RdBtn_ManualProxy, RdBtn_AutoProxy}) {
    cp->addWidget(r);
    // The type chosen, not the click: an accessibility toggle or the arrow
    // keys choose one too.
    connect(r, &QRadioButton::toggled, this, [this, r](bool on) {
      if (on) ProxyTypeChanged(r);
    });
  }
  cp->addWidget(Edit_ProxyURL);
  left->addWidget(GrpBx_ConfigProxy);
  left->addStretch(1);
  outer->addLayout(left, 5);

  // Right: the manual proxies.
  GrpBx_ManualSettings = new QGroupBox(QStringLiteral("Manual Proxy Settings:"), this);
  GrpBx_ManualSettings->setObjectName(QStringLiteral("GrpBx_ManualSettings"));
  GrpBx_ManualSettings->setEnabled(false);
  auto *g = new QGridLayout(GrpBx_ManualSettings);
  g->setVerticalSpacing(4);
  g->setHorizontalSpacing(6);
  ChkBx_UseSameProxy = new QCheckBox(QStringLiteral("Use the same &proxy for all protocols"), GrpBx_ManualSettings);
  ChkBx_UseSameProxy->setObjectName(QStringLiteral("ChkBx_UseSameProxy"));
  g->addWidget(ChkBx_UseSameProxy, 0, 0, 1, 4);
  Label_HTTP = Label(GrpBx_ManualSettings, "Label_HTTP", QStringLiteral("HTTP Proxy:"));
  FmIPC_HTTPProxy = Address(GrpBx_ManualSettings, "FmIPC_HTTPProxy");
  Label_HTTPPort = Label(GrpBx_ManualSettings, "Label_HTTPPort", QStringLiteral("Port:"));
  auto port = [this](QWidget *parent, const char *name) {
    auto *e = new QLineEdit(QStringLiteral("0"), parent);
    e->setObjectName(QLatin1String(name));
    e->setMaxLength(6);
    e->setFixedWidth(64);
    e->setProperty("tag", 0);
    // Six digits are typed; a larger stored port (up to the ten digits of
    // 32 bits) is shown whole and stays editable.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,10}")), e));
    e->installEventFilter(this);
    return e;
  };
  Edit_HTTPPort = port(GrpBx_ManualSettings, "Edit_HTTPPort");
  FmIPC_HTTPProxy->SetCaption(Label_HTTP);
  Label_HTTPPort->setBuddy(Edit_HTTPPort);
  Edit_HTTPPort->setAccessibleName(QStringLiteral("HTTP proxy port"));
  g->addWidget(Label_HTTP, 1, 0);
  g->addWidget(FmIPC_HTTPProxy, 1, 1);
  g->addWidget(Label_HTTPPort, 1, 2);
  g->addWidget(Edit_HTTPPort, 1, 3);

  Panel_OtherProxys = new QWidget(GrpBx_ManualSettings);
  Panel_OtherProxys->setObjectName(QStringLiteral("Panel_OtherProxys"));
  auto *p = new QGridLayout(Panel_OtherProxys);
  p->setContentsMargins(0, 0, 0, 0);
  p->setVerticalSpacing(4);
  p->setHorizontalSpacing(6);
  FmIPC_SSLProxy = Address(Panel_OtherProxys, "FmIPC_SSLProxy");
  FmIPC_FTPProxy = Address(Panel_OtherProxys, "FmIPC_FTPProxy");
  FmIPC_GopherProxy = Address(Panel_OtherProxys, "FmIPC_GopherProxy");
  FmIPC_SOCKSProxy = Address(Panel_OtherProxys, "FmIPC_SOCKSProxy");
  Edit_SSLPort = port(Panel_OtherProxys, "Edit_SSLPort");
  Edit_FTPPort = port(Panel_OtherProxys, "Edit_FTPPort");
  Edit_GopherPort = port(Panel_OtherProxys, "Edit_GopherPort");
  Edit_SOCKSPort = port(Panel_OtherProxys, "Edit_SOCKSPort");
  RdBtn_Socksv4 = Radio(Panel_OtherProxys, "RdBtn_Socksv4", QStringLiteral("SOCKS v&4"), 0);
  RdBtn_Socksv5 = Radio(Panel_OtherProxys, "RdBtn_Socksv5", QStringLiteral("SOCKS v&5"), 1);
  RdBtn_Socksv5->setChecked(true);
  const char *names[4] = {"SSL Proxy:", "FTP Proxy:", "Gopher Proxy:", "SOCKS Host:"};
  TFrame_IPControl *addrs[4] = {FmIPC_SSLProxy, FmIPC_FTPProxy, FmIPC_GopherProxy, FmIPC_SOCKSProxy};
  QLineEdit *ports[4] = {Edit_SSLPort, Edit_FTPPort, Edit_GopherPort, Edit_SOCKSPort};
  for (int i = 0; i < 4; ++i) {
    // The labels stand outside the panel: disabling it leaves them enabled.
    auto *name = Label(GrpBx_ManualSettings, "", QLatin1String(names[i]));
    name->setFixedHeight(RowHeight);
    auto *portLabel = Label(GrpBx_ManualSettings, "", QStringLiteral("Port:"));
    portLabel->setFixedHeight(RowHeight);
    // Each label stands in another panel than its field: the field is
    // named outright.
    addrs[i]->SetCaption(name);
    ports[i]->setAccessibleName(QLatin1String(names[i]).chopped(1) + QStringLiteral(" port"));
    g->addWidget(name, 2 + i, 0);
    g->addWidget(portLabel, 2 + i, 2);
    auto *spacer = new QWidget(Panel_OtherProxys);
    spacer->setFixedSize(1, RowHeight);
    p->addWidget(addrs[i], i, 0);
    p->addWidget(spacer, i, 1);
    p->addWidget(ports[i], i, 2);
  }
  auto *socks = new QHBoxLayout;
  socks->addWidget(RdBtn_Socksv4);
  socks->addWidget(RdBtn_Socksv5);
  socks->addStretch(1);
  p->addLayout(socks, 4, 0, 1, 3);
  p->setColumnMinimumWidth(1, 40);
  g->addWidget(Panel_OtherProxys, 2, 1, 5, 3);
  Label_NoProxyFor = Label(GrpBx_ManualSettings, "Label_NoProxyFor", QStringLiteral("No Proxy for:"));
  Edit_NoProxyFor = new QLineEdit(GrpBx_ManualSettings);
  Edit_NoProxyFor->setObjectName(QStringLiteral("Edit_NoProxyFor"));
  Edit_NoProxyFor->setMaxLength(255);
  Label_NoProxyFor->setBuddy(Edit_NoProxyFor);
  g->addWidget(Label_NoProxyFor, 7, 0);
  g->addWidget(Edit_NoProxyFor, 7, 1, 1, 3);
  g->setRowStretch(8, 1);
  outer->addWidget(GrpBx_ManualSettings, 6);

  connect(ChkBx_HomePage, &QCheckBox::toggled, this, &TFrame_FireFox::ChkBx_HomePageClick);
  connect(ChkBx_UseSameProxy, &QCheckBox::toggled, this, &TFrame_FireFox::ChkBx_UseSameProxyClick);
}

void TFrame_FireFox::LoadPort(QLineEdit *field, uint32_t port) {
  // The whole stored number: setText would cut one of more than six digits,
  // and the page's store would write the cut number back.
  const QString text = QString::number(port);
  field->setMaxLength(std::max(6, static_cast<int>(text.size())));
  field->setText(text);
}

bool TFrame_FireFox::IsPortField(QObject *o) const {
  return o == Edit_HTTPPort || o == Edit_SSLPort || o == Edit_FTPPort || o == Edit_GopherPort ||
         o == Edit_SOCKSPort;
}

bool TFrame_FireFox::eventFilter(QObject *watched, QEvent *event) {
  if (IsPortField(watched)) {
    if (event->type() == QEvent::KeyPress) {
      // KeyFilter: only digits and backspace.
      auto *k = static_cast<QKeyEvent *>(event);
      const QString t = k->text();
      if (!t.isEmpty() && k->key() != Qt::Key_Backspace && !(t.at(0) >= QLatin1Char('0') && t.at(0) <= QLatin1Char('9')) &&
          t.at(0).isPrint()) {
        QApplication::beep();
        return true;
      }
    } else if (event->type() == QEvent::FocusOut) {
      // SetDefaultPort: an empty field gets its default port (its tag).
      auto *e = static_cast<QLineEdit *>(watched);
      if (e->text().isEmpty()) e->setText(QString::number(e->property("tag").toInt()));
    }
  }
  return TFrame_InforBasic::eventFilter(watched, event);
}

void TFrame_FireFox::ChkBx_HomePageClick() {
  Edit_HomePage->setEnabled(ChkBx_HomePage->isChecked());
}

void TFrame_FireFox::UpdateProxyControls() {
  Edit_ProxyURL->setEnabled(RdBtn_AutoProxy->isChecked());
  GrpBx_ManualSettings->setEnabled(RdBtn_ManualProxy->isChecked());
}

void TFrame_FireFox::ProxyTypeChanged(QRadioButton *chosen) {
  UpdateProxyControls();
  // The proxy type reaches the profile when it is chosen.
  if (Profile) Profile->ProxyType = static_cast<uint32_t>(chosen->property("tag").toInt());
}

void TFrame_FireFox::ChkBx_UseSameProxyClick() {
  Panel_OtherProxys->setEnabled(!ChkBx_UseSameProxy->isChecked());
}

void TFrame_FireFox::LoadFromProfile() {
  if (!Profile) return;
  const LocationProfile &p = *Profile;
  ChkBx_HomePage->setChecked(p.UseHomePage != 0);
  ChkBx_HomePageClick();
  Edit_HomePage->setText(FieldText(p.HomePage));
  QRadioButton *types[4] = {RdBtn_DirectConnect, RdBtn_AutoDetect, RdBtn_ManualProxy, RdBtn_AutoProxy};
  if (p.ProxyType < 4) {
    types[p.ProxyType]->setChecked(true);
  } else {
    // An unknown type: no button chosen.
    for (QRadioButton *r : types) r->setAutoExclusive(false), r->setChecked(false), r->setAutoExclusive(true);
  }
  UpdateProxyControls();
  Edit_ProxyURL->setText(FieldText(p.ProxyConfigUrl));
  ChkBx_UseSameProxy->setChecked(p.SameProxyForAll != 0);
  ChkBx_UseSameProxyClick();
  FmIPC_HTTPProxy->SetAddress(p.HttpProxy.b);
  FmIPC_SSLProxy->SetAddress(p.SslProxy.b);
  FmIPC_FTPProxy->SetAddress(p.FtpProxy.b);
  FmIPC_GopherProxy->SetAddress(p.GopherProxy.b);
  FmIPC_SOCKSProxy->SetAddress(p.SocksProxy.b);
  LoadPort(Edit_HTTPPort, p.HttpPort);
  LoadPort(Edit_SSLPort, p.SslPort);
  LoadPort(Edit_FTPPort, p.FtpPort);
  LoadPort(Edit_GopherPort, p.GopherPort);
  LoadPort(Edit_SOCKSPort, p.SocksPort);
  (p.SocksVersion == 1 ? RdBtn_Socksv5 : RdBtn_Socksv4)->setChecked(true);
  Edit_NoProxyFor->setText(FieldText(p.NoProxyFor));
}

bool TFrame_FireFox::StoreToProfile() {
  if (!Profile) return true;
  LocationProfile &p = *Profile;
  // A port field left empty (never left by the focus) counts as 0. A port
  // is checked before anything is written, so a refusal changes nothing.
  QLineEdit *const fields[5] = {Edit_HTTPPort, Edit_SSLPort, Edit_FTPPort, Edit_GopherPort,
                                Edit_SOCKSPort};
  uint32_t ports[5];
  for (int i = 0; i < 5; ++i) {
    bool ok = true;
    const qulonglong v = fields[i]->text().isEmpty() ? 0 : fields[i]->text().toULongLong(&ok);
    if (!ok || v > 0xFFFFFFFFull) {
      ShowMessage(QStringLiteral("The port number is too large!"), MsgKind::Error);
      fields[i]->setFocus();
      return false;
    }
    ports[i] = static_cast<uint32_t>(v);
  }
  p.UseHomePage = ChkBx_HomePage->isChecked() ? 1 : 0;
  lm_set_text(p.HomePage, NameBytes(Edit_HomePage->text()));
  lm_set_text(p.ProxyConfigUrl, NameBytes(Edit_ProxyURL->text()));
  p.SameProxyForAll = ChkBx_UseSameProxy->isChecked() ? 1 : 0;
  FmIPC_HTTPProxy->GetAddress(p.HttpProxy.b);
  FmIPC_SSLProxy->GetAddress(p.SslProxy.b);
  FmIPC_FTPProxy->GetAddress(p.FtpProxy.b);
  FmIPC_GopherProxy->GetAddress(p.GopherProxy.b);
  FmIPC_SOCKSProxy->GetAddress(p.SocksProxy.b);
  p.HttpPort = ports[0];
  p.SslPort = ports[1];
  p.FtpPort = ports[2];
  p.GopherPort = ports[3];
  p.SocksPort = ports[4];
  p.SocksVersion = RdBtn_Socksv5->isChecked() ? 1 : 0;
  lm_set_text(p.NoProxyFor, NameBytes(Edit_NoProxyFor->text()));
  return true;
}

uint8_t TFrame_FireFox::NextPage() {
  return TForm_ProfileCreate::PageFirewall;
}

uint8_t TFrame_FireFox::PrevPage() {
  if (Profile && Profile->LinkType != LINK_ETHERNET && IsWirelessPresent()) return TForm_ProfileCreate::PageWireless;
  return TForm_ProfileCreate::PageDNS;
}
