#include "FProgress.h"

#include "TNotifySocket.h"
#include "common/proto.h"

TForm_Progress *Form_Progress = nullptr;

TForm_Progress::TForm_Progress(QWidget *parent)
    : TForm_DlgBase(parent), m_list(new ProfileList{}) {
  setObjectName(QStringLiteral("Form_Progress"));
  setWindowTitle(QStringLiteral("Lumetra"));
  setMinimumSize(0, 0);
  setFixedSize(280, 150);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowStaysOnTopHint);
  SetFixedPosition(QPoint(50, 50));
  IdUDPServer = new TNotifySocket(this);
  Form_Progress = this;
}

TForm_Progress::~TForm_Progress() {
  if (Form_Progress == this) Form_Progress = nullptr;
  delete m_list;
}

bool TForm_Progress::InitSocket() {
  return IdUDPServer->Open(LM_PORT_LMBACK, LM_PORT_LMBACK_ALT);
}
