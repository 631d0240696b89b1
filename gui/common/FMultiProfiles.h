// The profile chooser: several profiles use the wireless network the user
// wants to join; the user picks the one to apply.
#pragma once

#include <cstdint>
#include <string>

#include "FDlgBase.h"
#include "common/records.h"

class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

class TForm_MultiProfiles : public TForm_DlgBase {
  Q_OBJECT
public:
  explicit TForm_MultiProfiles(QWidget *parent = nullptr);

  // Filled by the caller before showing.
  uint8_t Count = 0;                     // candidates, 0..64
  char Names[LM_MAX_PROFILES][129] = {}; // candidate names
  char NetworkName[LM_NAME_LEN] = {};    // the network they share
  // Index of the row chosen with "&Conncet"; unchanged by Cancel.
  int Chosen = -1;

  // Fills the fields from a reply of the daemon.
  void Fill(const MultiProfileList &list, const std::string &network);
  // The name at Chosen, or empty when Chosen is no valid candidate.
  std::string ChosenName() const;

  QPlainTextEdit *Memo_Tips;
  QTreeWidget *LstVw_Profiles;
  QPushButton *Button_Conncet;
  QPushButton *Button_Cancel;

public slots:
  void FormShow();
  void Button_ConncetClick();

protected:
  void showEvent(QShowEvent *event) override;

private:
  int Rows() const; // candidates that fit the name table
  void UpdateButtons();
};

// The chooser instance of the program (created at start-up), or null.
extern TForm_MultiProfiles *Form_MultiProfiles;

// Shows the chooser modally for the candidates of list. true with the chosen
// name when the user confirmed a row.
bool ChooseProfile(const MultiProfileList &list, const std::string &network, std::string &chosen);
