// The settings-page contract shared by the profile wizard and the profile
// editor (and the editor's security dialogs): a page edits one group of
// fields of the LocationProfile bound to it, loads its controls from it,
// stores (and checks) them back, and names the wizard pages around it.
#pragma once

#include <QAbstractButton>
#include <QFrame>
#include <cstdint>

#include "common/records.h"

class TForm_ProfileCreate;
class TForm_ProfileEdit;

class QDialog;
class QPushButton;

class TFrame_InforBasic : public QFrame {
  Q_OBJECT
public:
  explicit TFrame_InforBasic(QWidget *parent = nullptr);

  // The record the page edits (null: load and store do nothing).
  virtual void BindProfile(LocationProfile *profile) { Profile = profile; }
  // Fills the controls from Profile.
  virtual void LoadFromProfile() {}
  // Checks what the user entered (showing its own message), writes it into
  // Profile, and answers whether the page may be left.
  virtual bool StoreToProfile() { return true; }
  // The wizard page that follows / precedes this one.
  virtual uint8_t NextPage() = 0;
  virtual uint8_t PrevPage() = 0;

  // LoadFromProfile and true when load is set; StoreToProfile otherwise.
  bool ExchangeData(bool load);

  // The form the page sits in (its owner): the wizard while InEditor is 0,
  // the editor while the page is one of its tabs; null otherwise (a page in
  // an editor dialog, or a page on its own in a test).
  TForm_ProfileCreate *Wizard() const;
  TForm_ProfileEdit *Editor() const;
  // The wizard's "Capture current system settings" choice (0 outside it).
  uint8_t Capture() const;

  LocationProfile *Profile = nullptr;
  // 0 in the wizard, 1 in the editor or an editor dialog.
  uint8_t InEditor = 0;
};

// Runs slot whenever button becomes checked, however that happens: a click,
// the arrow keys, an accessibility action (screen readers and automation
// toggle without clicking) or a load. What depends on a choice follows its
// state, never the click; slot must be safe to run again with no change.
template <class Receiver>
void OnChecked(QAbstractButton *button, Receiver *receiver, void (Receiver::*slot)()) {
  QObject::connect(button, &QAbstractButton::toggled, receiver, [receiver, slot](bool on) {
    if (on) (receiver->*slot)();
  });
}

// Makes a page the body of one of the editor's page dialogs: the page as it
// looks in the wizard, with "&OK" (default) and "&Cancel" (which rejects)
// below it. The caller connects OK to its own store.
void LayOutPageDialog(QDialog *dialog, TFrame_InforBasic *page, QPushButton *&ok,
                      QPushButton *&cancel);
