#include "lab/lab_window.h"

#include <QAction>
#include <QApplication>
#include <QLibraryInfo>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTranslator>

#include "desktop/decimal_separator.h"
#include "lab/array_page.h"
#include "lab/cell_page.h"
#include "lab/curves_page.h"
#include "lab/module_page.h"
#include "fit/curve_stream.h"

#include <fstream>
#include <string>

TLabWindow::TLabWindow(const TParameterTexts& texts)
{
    setObjectName("LabWindow");
    setWindowTitle(tr("Oriselle Lab"));
    // For the boxes and messages of every page.
    setStyleSheet("QLineEdit[invalid=\"true\"] { background: #ffe4e1; border: 1px solid #c0392b; }"
                  "QLabel[role=\"message\"] { color: #b03a2e; }");
    resize(1180, 720);

    // The separator as it is at start-up; changeEvent keeps it current.
    ReadDecimalSeparator();

    FileMenu = new QMenu(tr("&File"), this);
    EditMenu = new QMenu(tr("&Edit"), this);
    QuitAction = new QAction(tr("&Quit"), this);
    QuitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(QuitAction, &QAction::triggered, this, &QWidget::close);

    Pages = new QTabWidget(this);
    Pages->setObjectName("LabPages");
    Pages->setDocumentMode(true);
    setCentralWidget(Pages);
    connect(Pages, &QTabWidget::currentChanged, this, &TLabWindow::ShowMenusOf);

    Cell = new TCellPage(texts);
    AddPage(Cell, tr("Cell"));
    auto* module = new TModulePage;
    AddPage(module, tr("Module"));
    auto* shading = new TArrayPage;
    // The shading page takes the module page's module when asked to, as its
    // boxes read at that moment.
    shading->SetModuleSource([module] { return module->BoxModule(); });
    shading->SetSubstringsSource([module] { return module->PanSubstrings(); });
    AddPage(shading, tr("Shading"));
    Curves = new TCurvesPage;
    // A model fitted from the curves goes to the module page, shown.
    Curves->SetModelTarget([this, module](const TModuleParameters& fitted, const QString& what) {
        module->ShowModel(fitted, what);
        Pages->setCurrentWidget(module);
    });
    AddPage(Curves, tr("Curves"));
    ShowMenusOf(Pages->currentIndex());
    Cell->setFocus();
}

void TLabWindow::AddPage(TLabPage* page, const QString& title)
{
    Pages->addTab(page, title);
}

void TLabWindow::OpenCurveFile(const QString& path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::string header;
    if (in && std::getline(in, header) && IsCurveSetHeader(header)) {
        Pages->setCurrentWidget(Curves);
        Curves->LoadCurves(path);
        return;
    }
    // Everything else is the cell page's to read, and to say what is wrong.
    Cell->LoadCurveFile(path);
}

void TLabWindow::ShowMenusOf(int index)
{
    // The menus hold the page's actions only while it is current, so only
    // its shortcuts are live. Clearing removes the actions, which the pages
    // own, without deleting them.
    auto* page = qobject_cast<TLabPage*>(Pages->widget(index));
    menuBar()->clear();
    FileMenu->clear();
    EditMenu->clear();
    menuBar()->addMenu(FileMenu);
    if (page) {
        FileMenu->addActions(page->FileActions());
        if (!page->FileActions().isEmpty())
            FileMenu->addSeparator();
        EditMenu->addActions(page->EditActions());
        if (!EditMenu->isEmpty())
            menuBar()->addMenu(EditMenu);
        for (QMenu* menu : page->PageMenus())
            menuBar()->addMenu(menu);
    }
    FileMenu->addAction(QuitAction);
}

void TLabWindow::changeEvent(QEvent* event)
{
    // The application hands a change of the system locale on to every
    // top-level window; the pages are told here.
    if (event->type() == QEvent::LocaleChange) {
        ReadDecimalSeparator();
        for (int i = 0; i < Pages->count(); ++i)
            if (auto* page = qobject_cast<TLabPage*>(Pages->widget(i)))
                page->DecimalSeparatorChanged();
    }
    QMainWindow::changeEvent(event);
}

void InstallLabTranslation()
{
    if (QLocale::system().language() != QLocale::Japanese)
        return;
    auto* own = new QTranslator(qApp);
    if (own->load(":/i18n/oriselle_lab_ja.qm"))
        QCoreApplication::installTranslator(own);
    // Qt's own texts (the file dialogs' buttons), when installed.
    auto* qt = new QTranslator(qApp);
    if (qt->load(QLocale::system(), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
}
