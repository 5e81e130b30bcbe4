// Draws the program's icon from its SVG picture as square PNG pictures at build time:
//
//     grumbex_render_icon <picture.svg> <size> <picture.png> [<size> <picture.png>]...
//
// Each PNG is drawn from the SVG at its own size (not scaled down from a larger picture), on a
// transparent background, and written in place of any earlier one; missing folders are created.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QString>
#include <QSvgRenderer>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

int fail(const QString &message)
{
    std::fprintf(stderr, "grumbex_render_icon: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 4 || argc % 2 != 0)
        return fail(u"usage: grumbex_render_icon <picture.svg> <size> <picture.png>..."_s);
    const QString source = QFile::decodeName(argv[1]);
    QSvgRenderer renderer(source);
    if (!renderer.isValid())
        return fail(u"%1 is no SVG picture that can be drawn"_s.arg(source));

    for (int i = 2; i < argc; i += 2) {
        bool isNumber = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&isNumber);
        const QString target = QFile::decodeName(argv[i + 1]);
        if (!isNumber || size < 1 || size > 4096)
            return fail(u"%1 is no picture size"_s.arg(QString::fromLocal8Bit(argv[i])));

        QImage picture(size, size, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        {
            QPainter painter(&picture);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            renderer.render(&painter, QRectF(0, 0, size, size));
        }
        QDir().mkpath(QFileInfo(target).path());
        QSaveFile file(target);
        if (!file.open(QIODevice::WriteOnly) || !picture.save(&file, "PNG") || !file.commit())
            return fail(u"cannot write %1"_s.arg(target));
    }
    return 0;
}
