#include "app/TForm1.h"

#include "app/DefaultDataFiles.h"
#include "app/TForm2.h"
#include "platform/GrumbexError.h"
#include "platform/ProgramFolder.h"
#include "platform/SettingsKeys.h"
#include "platform/SettingsStore.h"
#include "platform/gui/ClipPlayer.h"
#include "platform/gui/CursorTable.h"
#include "platform/gui/Handler.h"
#include "platform/gui/ProgramFont.h"

#include <QGuiApplication>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QToolTip>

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
    setFont(programFont());
    QToolTip::setFont(programFont());
    resize(designedClientSize);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    createFrame();
    assignCursors();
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

void TForm1::registerCursors()
{
    CursorTable &cursors = CursorTable::instance();
    cursors.registerAnimatedCursor(1, ProgramFolder::resolve(u"DOG.ani"_s));
    cursors.registerAnimatedCursor(2, ProgramFolder::resolve(u"Hand.ani"_s));
    cursors.registerAnimatedCursor(3, ProgramFolder::resolve(u"Cursor.ani"_s));
}

namespace {
bool profileStored()
{
    return SettingsStore().openKey(SettingsKeys::profile(), false).has_value();
}
} // namespace

void TForm1::promptForProfile()
{
    if (profileStored())
        return;
    TForm2::execute(this);
    if (!profileStored())
        FlatButton5->setEnabled(false);
}

void TForm1::FlatButton7Click()
{
    TForm2::execute(this);
    FlatButton5->setEnabled(profileStored());
}

void TForm1::assignMailAnimation()
{
    Animate1->open(ProgramFolder::resolve(u"E-mail.avi"_s));
}

void TForm1::applyStoredSettings()
{
    if (const std::optional<SettingsKey> key = SettingsStore().openKey(SettingsKeys::program(), false)) {
        if (key->valueExists(u"Proxy"_s) && key->readBool(u"Proxy"_s)) {
            m_ftpProxy.host = key->readString(u"Proxy Host"_s);
            m_ftpProxy.port = key->readInteger(u"Proxy Port"_s);
        }
    }
    applyStoredMailSettings();
}
