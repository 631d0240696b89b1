// The address and key edit controls of the settings pages: TIPMaskEdit, a
// one-octet masked edit, and TMaskEditWithEchoMode, a masked edit for keys
// and passwords that hides what it holds, accepts one class of characters
// and checks the length of what was typed.
//
// Skeleton: the masks, checks and messages come with the controls' own work.
#pragma once

#include <QLineEdit>

class TIPMaskEdit : public QLineEdit {
  Q_OBJECT
public:
  explicit TIPMaskEdit(QWidget *parent = nullptr);
  // The committed octet, 0..255.
  int Value = 0;
  void SetValue(int v);
};

enum CharacterType { CT_NumAlph = 0, CT_Hex = 1 };

class TMaskEditWithEchoMode : public QLineEdit {
  Q_OBJECT
public:
  explicit TMaskEditWithEchoMode(QWidget *parent = nullptr);
  CharacterType CharType = CT_NumAlph;
  int MinLength = 0;
};

// Shared by every TMaskEditWithEchoMode: the key length message was shown.
extern uint8_t KeyLengthMessageShown;
