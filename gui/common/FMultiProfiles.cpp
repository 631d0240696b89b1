#include "FMultiProfiles.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <memory>

#include "UService.h"
#include "common/fields.h"

TForm_MultiProfiles *Form_MultiProfiles = nullptr;

TForm_MultiProfiles::TForm_MultiProfiles(QWidget *parent) : TForm_DlgBase(parent) {
  setObjectName(QStringLiteral("Form_MultiProfiles"));
  setWindowTitle(QStringLiteral("MultiProfiles"));
  setMinimumSize(0, 0);
  setFixedSize(450, 300);

  Memo_Tips = new QPlainTextEdit(this);
  Memo_Tips->setObjectName(QStringLiteral("Memo_Tips"));
  Memo_Tips->setReadOnly(true);
  Memo_Tips->setFrameShape(QFrame::NoFrame);
  Memo_Tips->setPlainText(QStringLiteral("Lumetra has found two or more Location Profiles that "
                                         "uses the selected Network Name.\n\n"
                                         "Select a Location Profile and click Connect."));
  Memo_Tips->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo_Tips->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo_Tips->setFixedHeight(QFontMetrics(font()).lineSpacing() * 4 + 12);
  Memo_Tips->viewport()->setAutoFillBackground(false);

  LstVw_Profiles = new QTreeWidget(this);
  LstVw_Profiles->setAccessibleName(QStringLiteral("Location profiles"));
  LstVw_Profiles->setObjectName(QStringLiteral("LstVw_Profiles"));
  LstVw_Profiles->setColumnCount(2);
  LstVw_Profiles->setHeaderLabels(
      {QStringLiteral("Location Profile name"), QStringLiteral("Network name (SSID)")});
  LstVw_Profiles->setColumnWidth(0, 180);
  LstVw_Profiles->setColumnWidth(1, 180);
  LstVw_Profiles->setRootIsDecorated(false);
  LstVw_Profiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
  LstVw_Profiles->setSelectionMode(QAbstractItemView::SingleSelection);

  Button_Conncet = new QPushButton(QStringLiteral("&Conncet"), this);
  Button_Conncet->setObjectName(QStringLiteral("Button_Conncet"));
  Button_Conncet->setDefault(true);
  Button_Cancel = new QPushButton(QStringLiteral("Canc&el"), this);
  Button_Cancel->setObjectName(QStringLiteral("Button_Cancel"));

  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Button_Conncet);
  buttons->addWidget(Button_Cancel);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(Memo_Tips);
  layout->addWidget(LstVw_Profiles, 1);
  layout->addLayout(buttons);

  connect(Button_Conncet, &QPushButton::clicked, this, &TForm_MultiProfiles::Button_ConncetClick);
  connect(Button_Cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(LstVw_Profiles, &QTreeWidget::itemSelectionChanged, this,
          &TForm_MultiProfiles::UpdateButtons);
  connect(LstVw_Profiles, &QTreeWidget::itemDoubleClicked, this,
          &TForm_MultiProfiles::Button_ConncetClick);
}

void TForm_MultiProfiles::Fill(const MultiProfileList &list, const std::string &network) {
  Count = std::min<uint8_t>(list.Count, LM_MAX_PROFILES);
  std::memcpy(Names, list.names, sizeof Names);
  lm_set_text(NetworkName, network);
}

int TForm_MultiProfiles::Rows() const {
  return std::min<int>(Count, LM_MAX_PROFILES);
}

std::string TForm_MultiProfiles::ChosenName() const {
  if (Chosen < 0 || Chosen >= Rows()) return {};
  return lm_get_text(Names[Chosen]);
}

void TForm_MultiProfiles::showEvent(QShowEvent *event) {
  FormShow();
  TForm_DlgBase::showEvent(event);
}

void TForm_MultiProfiles::FormShow() {
  LstVw_Profiles->clear();
  const QString network = FieldText(NetworkName);
  for (int i = 0; i < Rows(); ++i)
    new QTreeWidgetItem(LstVw_Profiles, {FieldText(Names[i]), network});
  if (LstVw_Profiles->topLevelItemCount() > 0)
    LstVw_Profiles->setCurrentItem(LstVw_Profiles->topLevelItem(0));
  UpdateButtons();
}

void TForm_MultiProfiles::UpdateButtons() {
  // Without a selected row there is nothing to connect.
  Button_Conncet->setEnabled(!LstVw_Profiles->selectedItems().isEmpty());
}

void TForm_MultiProfiles::Button_ConncetClick() {
  QList<QTreeWidgetItem *> sel = LstVw_Profiles->selectedItems();
  if (sel.isEmpty()) return;
  int row = LstVw_Profiles->indexOfTopLevelItem(sel.first());
  if (row < 0 || row >= Rows()) return;
  Chosen = row;
  accept();
}

bool ChooseProfile(const MultiProfileList &list, const std::string &network, std::string &chosen) {
  std::unique_ptr<TForm_MultiProfiles> own;
  TForm_MultiProfiles *dlg = Form_MultiProfiles;
  if (!dlg) {
    own = std::make_unique<TForm_MultiProfiles>();
    dlg = own.get();
  }
  dlg->Fill(list, network);
  if (dlg->exec() != QDialog::Accepted) return false;
  chosen = dlg->ChosenName();
  return !chosen.empty();
}
