#include "FrameSummary.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "FMain.h"
#include "FProfileCreate.h"
#include "FProfileEdit.h"
#include "FrameVPN.h"
#include "UNames.h"
#include "USummary.h"
#include "UService.h"

TFrame_Summary::TFrame_Summary(QWidget *parent) : TFrame_InforBasic(parent) {
  setObjectName(QStringLiteral("Frame_Summary"));
  auto *l = new QVBoxLayout(this);
  l->setContentsMargins(8, 6, 8, 4);
  l->setSpacing(6);
  auto *top = new QHBoxLayout;
  Label_Name = new QLabel(QStringLiteral("Profile Name:"), this);
  Label_Name->setObjectName(QStringLiteral("Label_Name"));
  Edit_Name = new QLineEdit(this);
  Edit_Name->setObjectName(QStringLiteral("Edit_Name"));
  Edit_Name->setReadOnly(true);
  Label_Name->setBuddy(Edit_Name);
  // A copy's name is typed here: the limit is in bytes, cut at a character.
  LimitNameEdit(Edit_Name, LM_NAME_LEN - 1, QStringLiteral("Max profile name length is: 127 !"));
  Edit_Name->setFixedWidth(360);
  top->addWidget(Label_Name);
  top->addWidget(Edit_Name);
  top->addStretch(1);
  l->addLayout(top);
  VirtualStringTree = new QTreeWidget(this);
  VirtualStringTree->setObjectName(QStringLiteral("VirtualStringTree"));
  VirtualStringTree->setAccessibleName(QStringLiteral("Profile summary"));
  VirtualStringTree->setColumnCount(2);
  VirtualStringTree->setHeaderHidden(true);
  VirtualStringTree->header()->setMinimumSectionSize(20);
  VirtualStringTree->setColumnWidth(0, 445);
  VirtualStringTree->setColumnWidth(1, 300);
  VirtualStringTree->setSelectionBehavior(QAbstractItemView::SelectRows);
  VirtualStringTree->setAlternatingRowColors(false);
  VirtualStringTree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  VirtualStringTree->setStyleSheet(
      QStringLiteral("QTreeWidget::item { border-bottom: 1px solid #e4e4e4; border-right: 1px solid #e4e4e4; }"));
  l->addWidget(VirtualStringTree, 1);
}

void TFrame_Summary::LoadFromProfile() {
  if (!Profile) return;
  const TForm_ProfileEdit *editor = Editor();
  // In the editor's copy mode the opener has put the proposed name there.
  if (!(InEditor && editor && editor->CopyMode)) ShowName(lm_get_text(Profile->ProfileName));
  VirtualStringTree->clear();
  static const ProfileStatus none{};
  const ProfileStatus &status = Form_Main ? Form_Main->CurStatus() : none;
  AddAdapterSummary(VirtualStringTree, status, Profile->LinkType);
  AddTcpIpSummary(VirtualStringTree, *Profile);
  AddWirelessSummary(VirtualStringTree, *Profile);
  AddInternetSummary(VirtualStringTree, *Profile);
  AddSecuritySummary(VirtualStringTree, Profile->FirewallEnabled);
  AddVpnSummary(VirtualStringTree, Profile->VpnEnabled, Profile->VpnProgram);
  VirtualStringTree->expandAll();
}

bool TFrame_Summary::StoreToProfile() {
  if (!Profile) return true;
  if (Edit_Name->isReadOnly()) return true;
  lm_set_text(Profile->ProfileName, EditedName(Edit_Name->text(), ShownName, LM_NAME_LEN - 1));
  return true;
}

void TFrame_Summary::ShowName(const std::string &bytes) {
  ShownName = bytes;
  Edit_Name->setText(NameText(bytes));
}

uint8_t TFrame_Summary::NextPage() {
  return TForm_ProfileCreate::PageSummary;
}

uint8_t TFrame_Summary::PrevPage() {
  if (Profile && Profile->VpnEnabled) return TForm_ProfileCreate::PageVPN;
  return TFrame_VPN::PrevPageFor(Profile, Capture());
}
