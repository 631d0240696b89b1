#include "FDlgBase.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QScreen>

#include "UColumns.h"

static void InitCommonResources() {
  Q_INIT_RESOURCE(common);
}

QIcon ProgramIcon() {
  static bool loaded = (InitCommonResources(), true);
  (void)loaded;
  // Read once: every window sets it, and reading the picture is what costs.
  // Never destroyed, as it may outlive the application object.
  static const QIcon *icon = new QIcon(QStringLiteral(":/lm/lm_icon.png"));
  return *icon;
}

void CentreOnScreen(QWidget *window) {
  QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect area = screen->availableGeometry();
  QSize size = window->frameGeometry().size();
  window->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
}

TForm_DlgBase::TForm_DlgBase(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Form_DlgBase"));
  setWindowTitle(QStringLiteral("Form_DlgBase"));
  setWindowIcon(ProgramIcon());
  setMinimumSize(600, 520);
  QFont f(QStringLiteral("Serif"));
  f.setPointSize(12);
  setFont(f);
}

void TForm_DlgBase::reject() {
  // From inside the Cancel button's handler (also after a click by the
  // user): that is the Cancel path already.
  const QObject *from = sender();
  if ((from && from == m_cancelRoute.Button(this)) || !m_cancelRoute.Route(this)) QDialog::reject();
}

void TForm_DlgBase::SetPlacement(Placement placement) {
  m_placement = placement;
  m_placed = false;
}

void TForm_DlgBase::SetFixedPosition(const QPoint &topLeft) {
  m_placement = Placement::Fixed;
  m_fixedPos = topLeft;
  move(topLeft);
}

void TForm_DlgBase::showEvent(QShowEvent *event) {
  switch (m_placement) {
  case Placement::CentreEveryShow:
    CentreOnScreen(this);
    break;
  case Placement::CentreFirstShow:
    if (!m_placed) CentreOnScreen(this);
    break;
  case Placement::Fixed:
    move(m_fixedPos);
    break;
  }
  m_placed = true;
  FitColumnsToHeadings(this);
  QDialog::showEvent(event);
}
