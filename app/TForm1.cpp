#include "TForm1.h"

#include "DefaultDataFiles.h"
#include "GrumbexError.h"
#include "Handler.h"

#include <QGuiApplication>
#include <QListWidget>
#include <QScreen>

using namespace Qt::Literals::StringLiterals;

TForm1::TForm1(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"Form1"_s);
    setWindowTitle(u"Grumbex"_s);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    resize(740, 454);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    createGeneratorArea();
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::FormCreate()
{
    // An error ends the sequence at its step; the window opens all the same.
    runHandler(this, [this] {
        installDefaultDataFiles();
        seedRule().reseed();
        UpdateListBD();
        if (CheckListBox1->count() == 0)
            throw GrumbexError(u"List index out of bounds (0)"_s);
        setCurrentBase(CheckListBox1->item(0)->text());
        registerCursors();
        promptForProfile();
        assignMailAnimation();
        setUpMailServer();
        applyStoredSettings();
    });
}

void TForm1::installDefaultDataFiles()
{
    for (const DefaultDataFile &file : DefaultDataFiles::table())
        DefaultDataFiles::installIfMissing(file);
}

void TForm1::setCurrentBase(const QString &name)
{
    m_currentBase = name;
}

void TForm1::registerCursors()
{
}

void TForm1::promptForProfile()
{
}

void TForm1::assignMailAnimation()
{
}

void TForm1::setUpMailServer()
{
}

void TForm1::applyStoredSettings()
{
}
