// Message and question boxes of the desktop programs. Every box goes
// through these functions so that tests can answer them without a modal
// loop (SetMessageResponder).
#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

enum class MsgKind { Information, Warning, Error, Question };

// Caption of every box: the program title.
void SetProgramTitle(const QString &title);
QString ProgramTitle();

// Shows a box with the given buttons and returns the button pressed.
QMessageBox::StandardButton LmMessageBox(const QString &text, MsgKind kind,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton defaultButton);

// An error or notice with an OK button.
void ShowMessage(const QString &text, MsgKind kind = MsgKind::Error);
// A Yes/No question; true for Yes.
bool AskYesNo(const QString &text, MsgKind kind = MsgKind::Question);

// Tests: answer every box with the responder instead of showing it (an
// empty function restores the real boxes).
using MessageResponder = std::function<QMessageBox::StandardButton(
    const QString &text, MsgKind kind, QMessageBox::StandardButtons buttons)>;
void SetMessageResponder(MessageResponder responder);
