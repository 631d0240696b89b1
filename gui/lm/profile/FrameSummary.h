// The summary page: the profile's name and a two-column summary of all its
// settings. Wizard page 11 (Next saves); editor page 0 ("General").
#pragma once

#include <string>

#include "FrameInforBasic.h"

class QLabel;
class QLineEdit;
class QTreeWidget;

class TFrame_Summary : public TFrame_InforBasic {
  Q_OBJECT
public:
  explicit TFrame_Summary(QWidget *parent = nullptr);

  void LoadFromProfile() override;
  bool StoreToProfile() override;
  uint8_t NextPage() override;
  uint8_t PrevPage() override;

  QLabel *Label_Name;
  QLineEdit *Edit_Name;
  QTreeWidget *VirtualStringTree;

  // Shows a name (the record's, or the copy's proposal); its bytes are kept
  // while the text is unchanged. A read-only name field stores nothing: the
  // record keeps its own bytes.
  void ShowName(const std::string &bytes);
  std::string ShownName;
};
