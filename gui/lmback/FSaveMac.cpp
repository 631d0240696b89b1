#include "FSaveMac.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <memory>

#include "FProgress.h"
#include "UComMethods.h"
#include "UMessage.h"
#include "UNames.h"
#include "URights.h"
#include "UService.h"
#include "common/fields.h"
#include "courier/courier.h"
#include "libnetq/seams.h"

TForm_SaveMac *Form_SaveMac = nullptr;

TForm_SaveMac::TForm_SaveMac(QWidget *parent) : TForm_DlgBase(parent) {
  setObjectName(QStringLiteral("Form_SaveMac"));
  setWindowTitle(QStringLiteral("Brelloc Lumetra"));
  setMinimumSize(0, 0);
  setFixedSize(500, 300);
  QFont f(QStringLiteral("Sans Serif"));
  f.setPointSize(9);
  setFont(f);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);

  Memo_Tips = new QPlainTextEdit(this);
  Memo_Tips->setObjectName(QStringLiteral("Memo_Tips"));
  Memo_Tips->setReadOnly(true);
  Memo_Tips->setFrameShape(QFrame::NoFrame);
  Memo_Tips->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo_Tips->setPlainText(
      QStringLiteral("An active Ethernet network port has been detected.\n"
                     "Choose the profile which should be automatically applied each time you "
                     "attempt to connect to this network from this port."));
  Memo_Tips->setFixedHeight(QFontMetrics(font()).lineSpacing() * 3 + 14);
  Memo_Tips->viewport()->setAutoFillBackground(false);

  ListView_Profiles = new QTreeWidget(this);
  ListView_Profiles->setAccessibleName(QStringLiteral("Location profiles"));
  ListView_Profiles->setObjectName(QStringLiteral("ListView_Profiles"));
  ListView_Profiles->setColumnCount(2);
  ListView_Profiles->setHeaderLabels(
      {QStringLiteral("Location Profile Name"), QStringLiteral("Number of Saved Ports")});
  ListView_Profiles->setColumnWidth(0, 250);
  ListView_Profiles->setColumnWidth(1, 200);
  ListView_Profiles->header()->setSectionsClickable(false);
  ListView_Profiles->header()->setSectionsMovable(false);
  ListView_Profiles->setRootIsDecorated(false);
  ListView_Profiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListView_Profiles->setSelectionMode(QAbstractItemView::SingleSelection);

  Label_Comments = new QLabel(QStringLiteral("&Comments:"), this);
  Label_Comments->setObjectName(QStringLiteral("Label_Comments"));
  Edit_Comments = new QLineEdit(this);
  Edit_Comments->setObjectName(QStringLiteral("Edit_Comments"));
  Edit_Comments->setMaxLength(LM_NAME_LEN - 1);
  Label_Comments->setBuddy(Edit_Comments);

  Button_Save = new QPushButton(QStringLiteral("&Save"), this);
  Button_Save->setObjectName(QStringLiteral("Button_Save"));
  Button_Save->setDefault(true);
  Button_Cancel = new QPushButton(QStringLiteral("Cancel"), this);
  Button_Cancel->setObjectName(QStringLiteral("Button_Cancel"));
  connect(Button_Save, &QPushButton::clicked, this, &TForm_SaveMac::Button_SaveClick);
  connect(Button_Cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto *comments = new QHBoxLayout;
  comments->addWidget(Label_Comments);
  comments->addWidget(Edit_Comments, 1);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Button_Save);
  buttons->addWidget(Button_Cancel);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(Memo_Tips);
  layout->addWidget(ListView_Profiles, 1);
  layout->addLayout(comments);
  layout->addLayout(buttons);
  Form_SaveMac = this;
}

TForm_SaveMac::~TForm_SaveMac() {
  if (m_onBus) Com_Finalize();
  if (Form_SaveMac == this) Form_SaveMac = nullptr;
}

void TForm_SaveMac::OfferNetwork(const std::string &mac) {
  if (isVisible()) return;
  if (!IsManager()) {
    dprintf("lmback: not offering to save network %s: this user may not change profiles\n",
            mac.c_str());
    return;
  }
  DetectedMac = mac;
  Edit_Comments->clear();
  exec();
}

void TForm_SaveMac::showEvent(QShowEvent *event) {
  TForm_DlgBase::showEvent(event);
  FormShow();
}

void TForm_SaveMac::FormShow() {
  if (!m_onBus) m_onBus = Com_Initialize(6, LockFilePath().c_str(), nullptr, BusDebugFlag) == 0;
  if (!Form_Progress) return;
  ProfileList &list = Form_Progress->CurProfileList();
  if (!RequestProfileList(&list, true)) {
    ShowMessage(QStringLiteral("GetWirelessProfileList Error!"));
    return;
  }
  ListView_Profiles->clear();
  const int count = std::min<int>(list.Count, LM_MAX_PROFILES);
  for (int i = 0; i < count; ++i) {
    const ProfileListEntry &e = list.entries[i];
    // Profiles that may use the Ethernet adapter (automatic or Ethernet only).
    if (e.LinkType != LINK_AUTO && e.LinkType != LINK_ETHERNET) continue;
    const std::string name = lm_get_text(e.ProfileName);
    const QString shown = NameText(name);
    if (shown.isEmpty() || shown.trimmed() != shown) continue;
    auto *item = new QTreeWidgetItem(ListView_Profiles);
    SetItemName(item, 0, name);
  }
}

void TForm_SaveMac::Button_SaveClick() {
  QTreeWidgetItem *item = ListView_Profiles->currentItem();
  if (!item || !item->isSelected()) return;
  const QString name = item->text(0);
  const std::string bytes = ItemName(item, 0);
  if (bytes.empty()) return;
  auto profile = std::make_unique<LocationProfile>();
  std::memset(profile.get(), 0, sizeof *profile);
  lm_set_text(profile->ProfileName, bytes);
  if (!RequestProfile(profile.get(), true)) {
    ShowMessage(QStringLiteral("Can not get the profile:") + name);
    return;
  }
  const int count = std::min<int>(profile->MacCount, LM_MAX_MACS);
  for (int i = 0; i < count; ++i)
    if (lm_get_text(profile->MacEntries[i].Mac) == DetectedMac) {
      accept(); // the profile knows this network already
      return;
    }
  if (profile->MacCount >= LM_MAX_MACS) {
    ShowMessage(QStringLiteral("The profile ") + name +
                    QStringLiteral(" already holds 32 networks. Remove one in the Ethernet "
                                   "location switching details first."),
                MsgKind::Warning);
    return;
  }
  hide();
  MacEntry &e = profile->MacEntries[profile->MacCount];
  lm_set_text(e.Mac, DetectedMac);
  lm_set_text(e.Comment, TypedNameBytes(Edit_Comments->text(), sizeof e.Comment - 1).bytes);
  profile->MacCount++;
  if (!RequestSaveProfile(profile.get(), true) && !ShowIfNotAllowed())
    ShowMessage(QStringLiteral("Can not save the profile:") + name);
  accept();
}

void TForm_SaveMac::done(int result) {
  if (m_onBus) {
    Com_Finalize();
    m_onBus = false;
  }
  TForm_DlgBase::done(result);
}
