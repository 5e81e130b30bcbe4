/*
 * Builds the main window and runs its start-up. The constructor makes the shared objects first,
 * then the frame, side bar and work areas, and ends with FormCreate(), which writes missing data
 * files, fills the catalogue and applies stored settings. Signals from the areas come back here: a
 * text from the generator goes to the letter area, and a request from the synchronisation area
 * opens the profile dialog. Whether a profile is stored decides if synchronisation is enabled.
 */
#include "app/TForm1.h"

#include "app/DefaultDataFiles.h"
#include "app/TForm2.h"
#include "generator/gui/GeneratorArea.h"
#include "mail/gui/LetterArea.h"
#include "platform/GrumbexError.h"
#include "platform/ProgramFolder.h"
#include "platform/SettingsKeys.h"
#include "platform/gui/CursorTable.h"
#include "platform/gui/Handler.h"
#include "platform/gui/KeyboardHabits.h"
#include "platform/gui/Look.h"
#include "platform/gui/ProgramFont.h"
#include "platform/gui/ServerDialog.h"
#include "sync/gui/SyncArea.h"
#include "words/BaseCatalogue.h"
#include "words/gui/EditorArea.h"

#include <QToolTip>

using namespace Qt::Literals::StringLiterals;

TForm1::TForm1(QWidget *parent)
    : TForm1(SettingsStore(), parent)
{ }

// The store is moved into m_store, and m_installation reads from that member, so m_store has to
// stay declared before it in the class.
TForm1::TForm1(SettingsStore store, QWidget *parent)
    : QWidget(parent)
    , m_store(std::move(store))
    , m_installation(m_store)
    , m_programFolder(ProgramFolder::path())
    , m_catalogue(new BaseCatalogue(this))
    , m_serverDialog(std::make_unique<ServerDialog>(this, m_installation))
{
    setObjectName(u"Form1"_s);
    setWindowTitle(u"Grumbex"_s);
    Look::usePalette(this);
    KeyboardHabits::install(this);
    setFont(programFont());
    QToolTip::setFont(programFont());
    resize(designedClientSize);
    // Smaller, the frame would cover the side bar and the areas would cut off their controls.
    setMinimumSize(designedClientSize);
    Look::centreOnScreen(this);

    // The order matters: createAreas() ends in placeAreas(), which raises side bar labels and
    // checks one of them, so frame and side bar must exist by then. assignCursors() walks the
    // child widgets and would miss those created after it.
    createFrame();
    createSideBar();
    createAreas();
    createShortcuts();
    assignCursors();
    FormCreate();
}

// Other children are left to the QWidget destructor, which runs only after the members, m_store
// among them, are destroyed. That is too late for these two areas.
TForm1::~TForm1()
{
    // A letter or a synchronisation still under way is cancelled and its thread ended while the store
    // and the catalogue it uses are still there.
    delete Panel4;
    delete Panel3;
}

void TForm1::createAreas()
{
    ScrollBox1 = new GeneratorArea(m_catalogue, m_store, this);
    Panel2 = new EditorArea(m_catalogue, this);
    Panel3 = new LetterArea(m_serverDialog.get(), m_store, m_installation, this);
    Panel4 = new SyncArea(m_catalogue, m_serverDialog.get(), m_store, m_installation, m_programFolder, this);

    connect(ScrollBox1, &GeneratorArea::mailRequested, this, &TForm1::showLetter);
    connectHandler(Panel4, &SyncArea::profileRequested, this, &TForm1::editProfile);
    // After an update download the program ends, so that Swaptail can replace it.
    connect(Panel4, &SyncArea::programEndRequested, this, &QWidget::close, Qt::QueuedConnection);
    placeAreas();
}

void TForm1::FormCreate()
{
    // An error ends the sequence at its step; the window opens all the same.
    runHandler(this, [this] {
        installDefaultDataFiles();
        ScrollBox1->reseed();
        m_catalogue->UpdateListBD();
        // name(0) below needs at least one base. Throwing here skips the remaining steps too:
        // cursors, profile prompt, mail and FTP set-up and stored settings.
        if (m_catalogue->count() == 0)
            throw GrumbexError(u"List index out of bounds (0)"_s);
        Panel2->setCurrentBase(m_catalogue->name(0));
        registerCursors();
        promptForProfile();
        Panel3->assignMailAnimation();
        Panel3->setUpMailServer();
        Panel4->setUpFtpClient();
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

bool TForm1::profileStored() const
{
    // The key alone counts as a profile; its values are not looked at.
    return m_store.openKey(SettingsKeys::profile(), false).has_value();
}

void TForm1::promptForProfile()
{
    if (profileStored())
        return;
    // The dialog returns no result, so the store is asked again: closing it without saving leaves
    // no key, and synchronisation is switched off.
    TForm2::execute(this, m_store);
    if (!profileStored())
        Panel4->setSyncEnabled(false);
}

void TForm1::editProfile()
{
    TForm2::execute(this, m_store);
    // Unlike the start-up prompt, this sets the state both ways, so a profile saved later in the
    // run enables synchronisation again.
    Panel4->setSyncEnabled(profileStored());
}

void TForm1::applyStoredSettings()
{
    if (const std::optional<SettingsKey> key = m_store.openKey(SettingsKeys::program(), false)) {
        Panel4->applyStoredProxy(*key);
        Panel3->applyStoredMailSettings(*key);
    }
}

void TForm1::showLetter(const QString &text)
{
    showArea(Panel3);
    Panel3->setLetterText(text);
}
