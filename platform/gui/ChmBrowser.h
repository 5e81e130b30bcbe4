#pragma once

#include "platform/media/ChmFile.h"

#include <QTextBrowser>

#include <memory>

// A text browser that shows the pages of a compiled help file. Pages, style sheets and pictures
// are all read from inside the file, so links between pages and pictures in pages work as in the
// help viewer; links that leave the file (http, mailto) go to the desktop's handler. Pages are
// decoded by the charset their meta tag names (windows-1251 when they name none).
class ChmBrowser : public QTextBrowser
{
    Q_OBJECT

public:
    static constexpr char16_t scheme[] = u"chm";

    explicit ChmBrowser(QWidget *parent = nullptr);
    ~ChmBrowser() override;

    // The address under which the page of the help file is shown: "chm:/Index.htm".
    static QUrl pageUrl(const QString &objectPath);
    // The path inside the help file that a link names: "/Index.htm" for "chm:/Index.htm" and for
    // "ms-its:Grumbex.chm::/Index.htm"; empty for a link that leaves the help file.
    static QString objectPath(const QUrl &url);
    // Text of a page, style sheet or table of contents in the charset it declares.
    static QString decodeText(const QByteArray &bytes);

    // Shows pages of this file from now on.
    void setChmFile(std::unique_ptr<ChmFile> file);
    const ChmFile *chmFile() const { return m_file.get(); }
    // Shows the page; false when the file has no such page.
    bool showPage(const QString &objectPath);

    QVariant loadResource(int type, const QUrl &name) override;

private:
    void followLink(const QUrl &url);

    std::unique_ptr<ChmFile> m_file;
};
