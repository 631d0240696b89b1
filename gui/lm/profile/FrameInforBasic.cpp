#include "FrameInforBasic.h"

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
