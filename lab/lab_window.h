// Oriselle Lab's window: a tab per page (the cell page first), the menus
// of the current page, and the regional decimal separator kept current.
#pragma once

#include <QMainWindow>
#include <QString>

#include "lab/lab_page.h"
#include "text/cell_texts.h"

class QAction;
class QMenu;
class QTabWidget;
class TCellPage;
class TCurvesPage;

class TLabWindow : public QMainWindow {
    Q_OBJECT

public:
    // Builds the window with these texts in the cell page's boxes.
    explicit TLabWindow(const TParameterTexts& texts = StartParameterTexts());

    // Adds a page as the last tab; the window owns it.
    void AddPage(TLabPage* page, const QString& title);

    // The single-cell page: the exact model, the scan and the fit.
    TCellPage* CellPage() const { return Cell; }
    // The page of many measured module curves.
    TCurvesPage* CurvesPage() const { return Curves; }

    // Opens a measured-curve file where it belongs: a file of many curves
    // (a curve column) on the curves page, shown; one curve on the cell page.
    void OpenCurveFile(const QString& path);

protected:
    void changeEvent(QEvent* event) override;

private:
    // The menus of the window and the current page.
    void ShowMenusOf(int index);

    QTabWidget* Pages = nullptr;
    QMenu* FileMenu = nullptr;
    QMenu* EditMenu = nullptr;
    QAction* QuitAction = nullptr;
    TCellPage* Cell = nullptr;
    TCurvesPage* Curves = nullptr;
};

// Installs the Japanese translation when the system language is Japanese.
void InstallLabTranslation();
