/*
 * Builds the profile manager window and keeps its rows in step with the main window's cached
 * profile list. Showing the window sets the read-only state from the user's rights and rebuilds
 * the rows, and selection changes then enable the buttons through UpdateButtons. New, Edit and
 * Copy disable the window, hand off to the main window's create action or to the OpenEditor
 * callback, and refresh the rows afterwards. Delete asks for confirmation and stops the profile
 * first when it is the current one. It then asks the service to delete it and removes the name
 * from the cached list, this window and the main window's combo box.
 */
#include "FProfileManager.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cstring>

#include "FMain.h"
#include "UComMethods.h"
#include "UMessage.h"
#include "UNames.h"
#include "URights.h"
#include "UHelp.h"
#include "UService.h"

// Set by the constructor and cleared only by that same instance's destructor, so other code can
// test it for null.
TForm_ProfileManager *Form_ProfileManager = nullptr;

TForm_ProfileManager::TForm_ProfileManager(QWidget *parent) : TForm_Basic(parent) {
  setObjectName(QStringLiteral("Form_ProfileManager"));
  setWindowTitle(QStringLiteral("Brelloc Lumetra"));
  SetHeadline(QStringLiteral("Manage Location Profiles"));

  // The icons are appended in LinkType order, so AddRow can index this list directly with a row's
  // LinkType.
  for (const char *picture : {"profile_auto.gif", "profile_eth.gif", "profile_wl.gif"})
    ImgLst_ProfileTypes << QIcon(PicturePath(QString::fromLatin1(picture)));

  Memo_Tips = new QPlainTextEdit(Body());
  Memo_Tips->setObjectName(QStringLiteral("Memo_Tips"));
  Memo_Tips->setReadOnly(true);
  Memo_Tips->setFrameShape(QFrame::NoFrame);
  Memo_Tips->setPlainText(QStringLiteral("Select a profile and then choose an action. "));
  Memo_Tips->setFocusPolicy(Qt::NoFocus);
  Memo_Tips->setFixedHeight(44);

  Label_Profilles = new QLabel(QStringLiteral("Location Profiles: "), Body());
  Label_Profilles->setObjectName(QStringLiteral("Label_Profilles"));

  ListView_Profiles = new QListWidget(Body());
  ListView_Profiles->setObjectName(QStringLiteral("ListView_Profiles"));
  ListView_Profiles->setSelectionMode(QAbstractItemView::SingleSelection);
  ListView_Profiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListView_Profiles->setIconSize(QSize(32, 32));
  ListView_Profiles->setSpacing(2);
  // Key releases are watched on the list itself and mouse releases on its viewport, where clicks
  // actually arrive; eventFilter needs both.
  ListView_Profiles->installEventFilter(this);
  ListView_Profiles->viewport()->installEventFilter(this);
  Label_Profilles->setBuddy(ListView_Profiles);
  ListView_Profiles->setAccessibleName(QStringLiteral("Location profiles"));

  // Buttons made here never become the default button when focused, so Enter does not press them,
  // and each click goes straight to the given member slot.
  auto button = [this](const char *name, const QString &text,
                       void (TForm_ProfileManager::*slot)()) {
    auto *b = new QPushButton(text, Body());
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    b->setMinimumWidth(110);
    connect(b, &QPushButton::clicked, this, slot);
    return b;
  };
  Button_Edit =
      button("Button_Edit", QStringLiteral("&Edit..."), &TForm_ProfileManager::Button_EditClick);
  Button_Delete =
      button("Button_Delete", QStringLiteral("&Delete"), &TForm_ProfileManager::Button_DeleteClick);
  Button_Copy =
      button("Button_Copy", QStringLiteral("C&opy..."), &TForm_ProfileManager::Button_CopyClick);
  Button_New =
      button("Button_New", QStringLiteral("&New..."), &TForm_ProfileManager::Button_NewClick);
  Button_Close =
      button("Button_Close", QStringLiteral("&Close"), &TForm_ProfileManager::Button_CloseClick);
  Button_Help = new QPushButton(QStringLiteral("&Help"), Body());
  Button_Help->setObjectName(QStringLiteral("Button_Help"));
  Button_Help->setAutoDefault(false);
  Button_Help->setMinimumWidth(110);
  connect(Button_Help, &QPushButton::clicked, this, [] { ShowContextHelp(HelpPage::ProfileManager); });
  // These three act on a selected row, and none exists yet; UpdateButtons turns them on once a row
  // is picked.
  Button_Edit->setEnabled(false);
  Button_Delete->setEnabled(false);
  Button_Copy->setEnabled(false);

  auto *side = new QVBoxLayout;
  side->addWidget(Button_Edit);
  side->addWidget(Button_Delete);
  side->addWidget(Button_Copy);
  side->addSpacing(12);
  side->addWidget(Button_New);
  side->addStretch(1);
  auto *middle = new QHBoxLayout;
  middle->addWidget(ListView_Profiles, 1);
  middle->addLayout(side);
  auto *bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(Button_Close);
  bottom->addWidget(Button_Help);
  auto *layout = new QVBoxLayout(Body());
  layout->setContentsMargins(24, 12, 24, 16);
  layout->addWidget(Memo_Tips);
  layout->addWidget(Label_Profilles);
  layout->addLayout(middle, 1);
  layout->addLayout(bottom);

  Form_ProfileManager = this;
}

TForm_ProfileManager::~TForm_ProfileManager() {
  if (Form_ProfileManager == this) Form_ProfileManager = nullptr;
}

std::string TForm_ProfileManager::CopyName(const std::string &name) {
  size_t end = name.size();
  while (end > 0 && (name[end - 1] == ' ' || name[end - 1] == '\t'))
    --end;
  // Room for the "2": never over the field's limit, never inside a character.
  if (end > LM_NAME_LEN - 2) {
    end = LM_NAME_LEN - 2;
    // name[end] is in range here because end was just lowered below the trimmed length. The loop
    // steps back over UTF-8 continuation bytes (10xxxxxx), so the cut falls at the start of a
    // character. For example, if a two-byte character's second byte sits at the cut, end moves
    // back one and the whole character is dropped before "2" is added.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xc0) == 0x80)
      --end;
  }
  // Trailing spaces and tabs are dropped first, so "Office \t" gives "Office2".
  return name.substr(0, end) + "2";
}

void TForm_ProfileManager::showEvent(QShowEvent *event) {
  TForm_Basic::showEvent(event);
  // Only shows made by the program itself rerun FormShow; a spontaneous show from the window
  // system keeps the current rows and selection.
  if (!event->spontaneous()) FormShow();
}

void TForm_ProfileManager::FormShow() {
  // Users who may not change profiles see why, and only what they may do.
  m_readOnly = !IsManager();
  QString tips = QStringLiteral("Select a profile and then choose an action. ");
  if (m_readOnly) tips += QStringLiteral("\n") + NotAllowedMessage() + ".";
  Memo_Tips->setPlainText(tips);
  Button_New->setEnabled(!m_readOnly);
  // Runs after m_readOnly is set, because UpdateButtons reads it for Delete and Copy.
  UpdateListView();
  Button_New->setFocus();
}

void TForm_ProfileManager::AddRow(const std::string &name, int linkType) {
  auto *item = new QListWidgetItem(ListView_Profiles);
  SetItemName(item, name);
  // A LinkType outside the icon list, such as -1 or 3, leaves the row without an icon.
  if (linkType >= 0 && linkType < ImgLst_ProfileTypes.size())
    item->setIcon(ImgLst_ProfileTypes.at(linkType));
}

void TForm_ProfileManager::UpdateListView() {
  // Clearing also drops the selection, so the closing UpdateButtons call disables Edit, Delete and
  // Copy.
  ListView_Profiles->clear();
  if (Form_Main) {
    const ProfileList &list = Form_Main->CurProfileList();
    // The clamp keeps an oversized Count from reading past the entries array.
    const int count = std::min<int>(list.Count, LM_MAX_PROFILES);
    for (int i = 0; i < count; ++i) {
      const std::string name = lm_get_text(list.entries[i].ProfileName);
      const QString shown = NameText(name);
      // Names whose shown text is empty or has leading or trailing whitespace get no row; a name
      // shown as " Home" is skipped.
      if (shown.isEmpty() || shown.trimmed() != shown) continue;
      AddRow(name, list.entries[i].LinkType);
    }
  }
  UpdateButtons();
}

void TForm_ProfileManager::UpdateButtons() {
  const bool selected = !ListView_Profiles->selectedItems().isEmpty();
  Button_Edit->setEnabled(selected);
  // Read-only users can still open Edit, but Delete and Copy also need write rights.
  Button_Delete->setEnabled(selected && !m_readOnly);
  Button_Copy->setEnabled(selected && !m_readOnly);
}

void TForm_ProfileManager::ListView_ProfilesClick() {
  UpdateButtons();
}

bool TForm_ProfileManager::eventFilter(QObject *watched, QEvent *event) {
  if (watched == ListView_Profiles->viewport() && event->type() == QEvent::MouseButtonRelease)
    ListView_ProfilesClick();
  // Delete is consumed here, so the release never reaches the list and cannot also bubble up to
  // keyReleaseEvent and start a second delete.
  if (watched == ListView_Profiles && event->type() == QEvent::KeyRelease) {
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_Delete) {
      ListView_ProfilesKeyUp(key);
      return true;
    }
  }
  return TForm_Basic::eventFilter(watched, event);
}

void TForm_ProfileManager::keyReleaseEvent(QKeyEvent *event) {
  FormKeyUp(event);
  TForm_Basic::keyReleaseEvent(event);
}

void TForm_ProfileManager::FormKeyUp(QKeyEvent *event) {
  // Holding Delete produces repeated release events; only a real, non-repeated release starts the
  // delete.
  if (event->key() == Qt::Key_Delete && !event->isAutoRepeat()) DeleteSelectedProfile();
}

void TForm_ProfileManager::ListView_ProfilesKeyUp(QKeyEvent *event) {
  if (event->key() == Qt::Key_Delete && !event->isAutoRepeat()) DeleteSelectedProfile();
}

void TForm_ProfileManager::BackToFront() {
  show();
  raise();
  activateWindow();
}

// ---------------------------------------------------------------- New

void TForm_ProfileManager::Button_NewClick() {
  // The window stays disabled while the create action runs. The saved name is zeroed first, so an
  // empty name afterwards means nothing was saved and no row is added.
  setEnabled(false);
  memset(LastSavedProfile.ProfileName, 0, sizeof LastSavedProfile.ProfileName);
  if (Form_Main) Form_Main->Action_CreateProfileExecute();
  const std::string created = lm_get_text(LastSavedProfile.ProfileName);
  if (!created.empty()) AddRow(created, LastSavedProfile.LinkType);
  BackToFront();
  setEnabled(true);
}

// ---------------------------------------------------------------- Edit, Copy

void TForm_ProfileManager::OpenEditorOnSelected(bool copy) {
  const QList<QListWidgetItem *> selected = ListView_Profiles->selectedItems();
  // With no selection, nothing happens and the window is never disabled.
  if (selected.isEmpty()) return;
  const std::string name = ItemName(selected.first());
  setEnabled(false);
  TEditorOpening opening;
  opening.Caption = copy ? QStringLiteral("Copy profile") : QStringLiteral("Modify profile");
  opening.Name = name;
  opening.CopyMode = copy;
  if (copy) opening.ProposedName = CopyName(name);
  // An unset OpenEditor or a cancelled editor leaves the list as it is. On success the main window
  // reloads from the service before the rows are rebuilt from its refreshed cache.
  if (OpenEditor && OpenEditor(opening)) {
    if (Form_Main) Form_Main->LoadProfiles(false);
    UpdateListView();
  }
  // Only Edit brings this window back to the front afterwards; Copy does not.
  if (!copy) BackToFront();
  setEnabled(true);
}

void TForm_ProfileManager::Button_EditClick() {
  OpenEditorOnSelected(false);
}

void TForm_ProfileManager::Button_CopyClick() {
  OpenEditorOnSelected(true);
}

// ---------------------------------------------------------------- Delete

void TForm_ProfileManager::Button_DeleteClick() {
  DeleteSelectedProfile();
}

void TForm_ProfileManager::DeleteSelectedProfile() {
  const QList<QListWidgetItem *> selected = ListView_Profiles->selectedItems();
  // The Delete key reaches this function without the button's enabled state, so this guard is what
  // stops read-only users and the case with no main window.
  if (selected.isEmpty() || !Form_Main || m_readOnly) return;
  QListWidgetItem *row = selected.first();
  // The shown text is used in messages, and the stored name bytes are used for comparisons and the
  // service request.
  const QString name = row->text();
  const std::string bytes = ItemName(row);
  ProfileList &list = Form_Main->CurProfileList();

  if (!AskYesNo(QStringLiteral("Do you want to delete the profile: ") + name + QStringLiteral("?"),
                MsgKind::Warning))
    return;
  if (lm_get_text(list.CurrentProfile) == bytes) {
    if (!AskYesNo(name + QStringLiteral(" is current profile! delete it?"), MsgKind::Warning))
      return;
    (void)RequestStopProfile(bytes, false);
  }

  setEnabled(false);
  // Taken before the row is removed; its negation is passed to the delete request.
  const bool only = ListView_Profiles->count() == 1;
  if (RequestDeleteProfile(bytes, !only)) {
    memset(list.CurrentProfile, 0, sizeof list.CurrentProfile);
    const int count = std::min<int>(list.Count, LM_MAX_PROFILES);
    // Matching entries have their names zeroed in place, and Count is left unchanged.
    for (int i = 0; i < count; ++i)
      if (lm_get_text(list.entries[i].ProfileName) == bytes)
        memset(list.entries[i].ProfileName, 0, sizeof list.entries[i].ProfileName);
    delete row;
    ListView_Profiles->clearSelection(); // no other row is picked for the user
    // The main window no longer offers it (also when it was the last one:
    // a cancelled wizard then finds no profile and brings the first-run
    // window back).
    QComboBox *combo = Form_Main->CmbBx_Selection;
    // A negative index means the combo box has no such name, and nothing is removed.
    const int at = FindComboName(combo, bytes);
    if (at >= 0) combo->removeItem(at);
    if (ListView_Profiles->count() > 0) {
      UpdateButtons();
      Form_Main->DrawStatus();
    } else {
      // This branch returns early, so it re-enables the window itself.
      setEnabled(true);
      hide();
      Form_Main->hide();
      // The first-run window comes once this window's modal loop has ended.
      QTimer::singleShot(0, Form_Main, [] {
        // Form_Main and its FirstRun link are checked again, because the callback runs later in
        // the event loop.
        if (Form_Main && Form_Main->Links().FirstRun) Form_Main->Links().FirstRun();
      });
      return;
    }
  } else if (LastRequestStatus == ST_NOT_ALLOWED) {
    ShowMessage(NotAllowedMessage());
  } else {
    // A failed delete is never silent.
    ShowMessage(QStringLiteral("Error in deleting profile: ") + name);
  }
  setEnabled(true);
}

void TForm_ProfileManager::Button_CloseClick() {
  close();
}
