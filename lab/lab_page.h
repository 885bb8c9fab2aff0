// One page of the lab window: a tab of its own beside the cell page.
//
// Adding a page:
//  1. Derive a class from TLabPage in its own files under lab/ (for example
//     lab/module_page.h and .cpp), with Q_OBJECT, and add the files to
//     oriselle_lab in lab/CMakeLists.txt.
//  2. Build its widgets in the constructor; give every widget a test needs
//     an objectName ("ModuleBoxNs", ...) and keep the members private.
//     setFocusProxy names the widget that takes the focus with the page.
//     Put the calculation in plain C++ beside it (as lab_model.h does for
//     the cell), so that it is tested without a window.
//  3. Create the actions of the page with the page as their parent and
//     return them from FileActions, EditActions or PageMenus: the window
//     shows them, shortcuts included, only while the page is current.
//  4. Read numbers with DecimalSeparator() (desktop/decimal_separator.h)
//     and recalculate in DecimalSeparatorChanged.
//  5. Add it in TLabWindow's constructor: AddPage(new TModulePage, tr("Module")).
//  6. Put its texts in lab/translations/oriselle_lab_ja.ts under the page's
//     class name as context.
// An exception that escapes a slot is shown by the application's failure
// display and the window goes on; expected failures are shown on the page.
#pragma once

#include <QList>
#include <QWidget>

class QAction;
class QMenu;

class TLabPage : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

    // The page's entries of the File menu, above Quit.
    virtual QList<QAction*> FileActions() const { return {}; }
    // The page's entries of the Edit menu.
    virtual QList<QAction*> EditActions() const { return {}; }
    // Menus of the page's own, after Edit.
    virtual QList<QMenu*> PageMenus() const { return {}; }
    // The regional decimal separator has changed; DecimalSeparator() holds
    // the new one. Pages that read or write numbers read them again.
    virtual void DecimalSeparatorChanged() {}
};
