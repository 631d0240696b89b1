// Copy wireless: lists the profiles that have wireless settings and hands
// the chosen one's wireless block (the profile's fields from Ssid to the end
// of KeyMaterial) to the wireless page.
#pragma once

#include <string>

#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FDlgBase.h"
#include "common/records.h"

class QAction;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The wireless block of a profile: its bytes from Ssid to the end of
// KeyMaterial.
constexpr size_t LM_WIRELESS_BLOCK_OFF = offsetof(LocationProfile, Ssid);
constexpr size_t LM_WIRELESS_BLOCK_LEN = offsetof(LocationProfile, KeyMaterial) +
                                         sizeof(LocationProfile::KeyMaterial) -
                                         LM_WIRELESS_BLOCK_OFF;
static_assert(LM_WIRELESS_BLOCK_LEN == 740);

// The security text of a SecurityMode in the copy list.
QString SecurityModeText(uint32_t mode);

class TForm_CopyWireless : public TForm_DlgBase {
  Q_OBJECT
public:
  explicit TForm_CopyWireless(QWidget *parent = nullptr);
  ~TForm_CopyWireless() override;

  struct Row {
    QString ProfileName, Ssid; // as shown
    uint32_t SecurityMode;
    std::string StoredName; // the profile's name bytes, sent back
  };
  // One line per row shown, in row order.
  std::vector<Row> RowProfiles;
  // The row the user clicked last since the list was filled (-1: none).
  int SelectedIndex = -1;
  // The chosen profile's wireless block, after OK.
  uint8_t CopiedWireless[LM_WIRELESS_BLOCK_LEN] = {};
  // CopiedWireless laid over a record (only its wireless fields are valid).
  void CopiedInto(LocationProfile &p) const;

  QPlainTextEdit *Memo_Tip;
  QTreeWidget *LstView_Wireless;
  QPushButton *Button_OK;
  QPushButton *Button_Cancel;
  QAction *Action_OK;
  QAction *Action_Select;

public slots:
  void FillProfileList();
  void LstView_WirelessItemClick(QTreeWidgetItem *item);
  void Action_OKExecute();
  void Button_CancelClick();

protected:
  void showEvent(QShowEvent *event) override;
};

// The program's instance (null until it exists).
extern TForm_CopyWireless *Form_CopyWireless;
