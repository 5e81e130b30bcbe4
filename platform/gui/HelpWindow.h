#pragma once

#include <QString>
#include <QWidget>

class ChmBrowser;

// The help window: a window of its own, beside the main window and not blocking it, that shows
// the pages of the program's compiled help file. There is at most one; asking for help again
// brings it forward with the page asked for. Esc closes it.
class HelpWindow : public QWidget
{
    Q_OBJECT

public:
    // Shows the page of the help file in the help window, opening the window when none is open.
    // False, with nothing shown, when the file cannot be opened or has no such page.
    static bool showHelp(
        const QString &chmPath, const QString &page = QStringLiteral("/Index.htm"), QWidget *parent = nullptr);
    // The open help window, or none.
    static HelpWindow *current();

    ChmBrowser *browser() const { return m_browser; }

private:
    explicit HelpWindow(QWidget *parent);
    void updateTitle();

    ChmBrowser *m_browser;
    QString m_fileTitle;
};
