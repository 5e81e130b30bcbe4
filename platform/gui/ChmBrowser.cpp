/*
 * Serves pages, style sheets and pictures to QTextBrowser out of a help file, under addresses of
 * its own scheme. showPage() and clicked links both end in a source address, for which the base
 * class asks loadResource(); that turns the address back into a path and reads the bytes. Links
 * are not opened by the base class, so followLink() alone decides between scrolling, another page
 * and the desktop.
 */
#include "platform/gui/ChmBrowser.h"

#include <QDesktopServices>
#include <QRegularExpression>
#include <QStringDecoder>

using namespace Qt::Literals::StringLiterals;

namespace {

// How far into a page its charset declaration is looked for.
constexpr qsizetype charsetSearchLength = 4096;

QByteArray declaredCharset(const QByteArray &bytes)
{
    static const QRegularExpression charset(
        uR"(charset\s*=\s*["']?\s*([A-Za-z0-9._:\-]+))"_s, QRegularExpression::CaseInsensitiveOption);
    // Latin-1 maps every byte to one character, so the declaration can be searched for before the
    // encoding is known.
    const QString head = QString::fromLatin1(bytes.left(charsetSearchLength));
    const QRegularExpressionMatch match = charset.match(head);
    return match.hasMatch() ? match.captured(1).toLatin1() : QByteArray();
}

} // namespace

ChmBrowser::ChmBrowser(QWidget *parent)
    : QTextBrowser(parent)
{
    setOpenLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &ChmBrowser::followLink);
}

ChmBrowser::~ChmBrowser() = default;

QUrl ChmBrowser::pageUrl(const QString &objectPath)
{
    QUrl url;
    url.setScheme(QString::fromUtf16(scheme));
    url.setPath(objectPath.startsWith(u'/') ? objectPath : u'/' + objectPath);
    return url;
}

QString ChmBrowser::objectPath(const QUrl &url)
{
    if (url.scheme() == QStringView(scheme))
        return url.path();
    // The help viewer's own form names the file and the object: "ms-its:Grumbex.chm::/Index.htm".
    const QString text = url.toString();
    // The path starts at the slash, two characters after the separator's start, so
    // "::/Index.htm#top" gives "/Index.htm" once the fragment is cut off.
    const qsizetype separator = text.indexOf(u"::/"_s);
    if ((url.scheme() == u"ms-its"_s || url.scheme() == u"mk"_s || url.scheme() == u"its"_s) && separator >= 0)
        return QUrl::fromPercentEncoding(text.mid(separator + 2).section(u'#', 0, 0).toUtf8());
    return {};
}

QString ChmBrowser::decodeText(const QByteArray &bytes)
{
    // A byte order mark outranks the declared charset, and a charset name that the decoder doesn't
    // know falls through to windows-1251.
    if (const auto bom = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*bom);
        return decoder.decode(bytes);
    }
    const QByteArray name = declaredCharset(bytes);
    if (!name.isEmpty()) {
        QStringDecoder decoder(name.constData());
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    QStringDecoder cp1251("windows-1251");
    return cp1251.decode(bytes);
}

void ChmBrowser::setChmFile(std::unique_ptr<ChmFile> file)
{
    m_file = std::move(file);
    // The history holds addresses without the file's name, so old entries would be looked up in
    // the new file.
    clearHistory();
}

bool ChmBrowser::showPage(const QString &objectPath)
{
    if (!m_file || !m_file->exists(objectPath))
        return false;
    const QUrl url = pageUrl(objectPath);
    // Another file may have the same page: read it again.
    if (source().adjusted(QUrl::RemoveFragment) == url.adjusted(QUrl::RemoveFragment))
        reload();
    else
        setSource(url, QTextDocument::HtmlResource);
    return true;
}

QVariant ChmBrowser::loadResource(int type, const QUrl &name)
{
    if (!m_file)
        return {};
    // Pictures and style sheets are often named relative to the page being shown.
    const QString path = objectPath(name.isRelative() ? source().resolved(name) : name);
    if (path.isEmpty())
        return {};
    const std::optional<QByteArray> bytes = m_file->read(path);
    if (!bytes)
        return {};
    switch (type) {
    case QTextDocument::HtmlResource:
    case QTextDocument::StyleSheetResource:
        return decodeText(*bytes);
    default:
        return *bytes;
    }
}

void ChmBrowser::followLink(const QUrl &url)
{
    const QString path = objectPath(url);
    if (path.isEmpty()) {
        // Other schemes, such as file, are ignored.
        const QString linkScheme = url.scheme();
        if (linkScheme == u"http"_s || linkScheme == u"https"_s || linkScheme == u"mailto"_s || linkScheme == u"ftp"_s)
            QDesktopServices::openUrl(url);
        return;
    }
    // A link to a place on the same page only scrolls.
    if (path == source().path() && url.hasFragment()) {
        scrollToAnchor(url.fragment());
        return;
    }
    if (!m_file || !m_file->exists(path))
        return;
    QUrl target = pageUrl(path);
    // The path carries no fragment, so it is put back for the new page to open at the right place.
    target.setFragment(url.fragment());
    setSource(target, QTextDocument::HtmlResource);
}
