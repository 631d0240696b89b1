#include "FHelpViewer.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "FDlgBase.h"
#include "UHelp.h"

namespace {
QPointer<TForm_HelpViewer> g_viewer;

void DeleteViewer() {
  delete g_viewer.data();
}
} // namespace

TForm_HelpViewer::TForm_HelpViewer(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Form_HelpViewer"));
  setWindowTitle(QStringLiteral("Lumetra Help"));
  setWindowIcon(ProgramIcon());
  // Usable over the modal dialog whose Help button opened it.
  setWindowModality(Qt::ApplicationModal);
  resize(800, 600);

  TextBrowser_Help = new QTextBrowser(this);
  TextBrowser_Help->setObjectName(QStringLiteral("TextBrowser_Help"));
  TextBrowser_Help->setOpenExternalLinks(true);
  Button_Back = new QPushButton(QStringLiteral("&Back"), this);
  Button_Back->setObjectName(QStringLiteral("Button_Back"));
  Button_Back->setEnabled(false);
  Button_Contents = new QPushButton(QStringLiteral("C&ontents"), this);
  Button_Contents->setObjectName(QStringLiteral("Button_Contents"));
  Button_Close = new QPushButton(QStringLiteral("&Close"), this);
  Button_Close->setObjectName(QStringLiteral("Button_Close"));
  Button_Close->setDefault(true);

  connect(Button_Back, &QPushButton::clicked, TextBrowser_Help, &QTextBrowser::backward);
  connect(TextBrowser_Help, &QTextBrowser::backwardAvailable, Button_Back, &QWidget::setEnabled);
  connect(Button_Contents, &QPushButton::clicked, this, [this] {
    const QString index = QString::fromStdString(HelpDir() + "/" + HelpPage::Index);
    TextBrowser_Help->setSource(QUrl::fromLocalFile(index));
  });
  connect(Button_Close, &QPushButton::clicked, this, &QDialog::close);

  auto *buttons = new QHBoxLayout;
  buttons->addWidget(Button_Back);
  buttons->addWidget(Button_Contents);
  buttons->addStretch(1);
  buttons->addWidget(Button_Close);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(TextBrowser_Help, 1);
  layout->addLayout(buttons);
}

void TForm_HelpViewer::ShowPage(const QString &file) {
  if (file.isEmpty()) {
    TextBrowser_Help->clearHistory();
    TextBrowser_Help->setHtml(
        QStringLiteral("<h2>No help installed</h2><p>The help pages are missing from %1. "
                       "Reinstall the lumetra package to get them back.</p>")
            .arg(QString::fromStdString(HelpDir()).toHtmlEscaped()));
    Button_Contents->setEnabled(false);
  } else {
    TextBrowser_Help->setSource(QUrl::fromLocalFile(file));
    Button_Contents->setEnabled(true);
  }
  show();
  raise();
  activateWindow();
}

TForm_HelpViewer *TForm_HelpViewer::Instance() {
  if (!g_viewer) {
    g_viewer = new TForm_HelpViewer;
    qAddPostRoutine(DeleteViewer); // gone with the application
  }
  return g_viewer;
}
