#include "FrameInforBasic.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "FProfileCreate.h"
#include "FProfileEdit.h"

TFrame_InforBasic::TFrame_InforBasic(QWidget *parent) : QFrame(parent) {
  setMinimumSize(750, 375);
  setMaximumSize(800, 600);
}

bool TFrame_InforBasic::ExchangeData(bool load) {
  if (load) {
    LoadFromProfile();
    return true;
  }
  return StoreToProfile();
}

namespace {
template <class T> T *OwnerOf(const QWidget *w) {
  for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
    if (auto *f = qobject_cast<T *>(p)) return f;
  return nullptr;
}
} // namespace

TForm_ProfileCreate *TFrame_InforBasic::Wizard() const {
  return InEditor ? nullptr : OwnerOf<TForm_ProfileCreate>(this);
}

TForm_ProfileEdit *TFrame_InforBasic::Editor() const {
  return InEditor ? OwnerOf<TForm_ProfileEdit>(this) : nullptr;
}

uint8_t TFrame_InforBasic::Capture() const {
  const TForm_ProfileCreate *w = Wizard();
  return w ? w->CaptureSettings : 0;
}

void LayOutPageDialog(QDialog *dialog, TFrame_InforBasic *page, QPushButton *&ok,
                      QPushButton *&cancel) {
  // The dialog base sets a larger text that the 400- and 500-wide dialogs
  // can not hold.
  page->setFont(QApplication::font());
  page->setMinimumSize(0, 0);
  page->InEditor = 1;
  ok = new QPushButton(QStringLiteral("&OK"), dialog);
  ok->setObjectName(QStringLiteral("Btn_OK"));
  ok->setDefault(true);
  cancel = new QPushButton(QStringLiteral("&Cancel"), dialog);
  cancel->setObjectName(QStringLiteral("Btn_Cancel"));
  for (QPushButton *b : {ok, cancel})
    b->setMinimumWidth(100);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto *layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(4, 4, 12, 12);
  layout->addWidget(page, 1);
  layout->addLayout(buttons);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
}
