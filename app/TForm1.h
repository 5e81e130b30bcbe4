#pragma once

// Form1, the main window: the frame pictures, the side bar (Image5/YuSoftLabel1 to
// Image11/YuSoftLabel5), the advertisement Image1, start-up, and the wiring of the four work areas
// and of the catalogue of bases that they share.
//
// It is where the program is put together: the settings store, the installation values read from it,
// the program folder and the catalogue are made here once and handed to each area and dialog, which
// build none of them themselves.

#include "platform/InstallSettings.h"
#include "platform/SettingsStore.h"

#include <QSize>
#include <QWidget>

#include <memory>

class BaseCatalogue;
class EditorArea;
class GeneratorArea;
class HaloLabel;
class LetterArea;
class Picture;
class PictureButton;
class RectShape;
class ServerDialog;
class SyncArea;

class TForm1 : public QWidget
{
    Q_OBJECT

public:
    // The window of the user's settings store.
    explicit TForm1(QWidget *parent = nullptr);
    explicit TForm1(SettingsStore store, QWidget *parent = nullptr);
    ~TForm1() override;

    // The window's size as designed: every place and size of the frame refers to it.
    static constexpr QSize designedClientSize { 740, 454 };

    BaseCatalogue *catalogue() const { return m_catalogue; }
    GeneratorArea *generatorArea() const { return ScrollBox1; }
    EditorArea *editorArea() const { return Panel2; }
    LetterArea *letterArea() const { return Panel3; }
    SyncArea *syncArea() const { return Panel4; }

    // Start-up, run once by the constructor before the window is first shown.
    void FormCreate();

    // The frame and the side bar.
    void FormResize();
    void YuSoftLabel1Click();
    void YuSoftLabel2Click();
    void YuSoftLabel3Click();
    void YuSoftLabel4Click();
    void YuSoftLabel5Click();
    void Image1Click();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void createFrame();
    void createSideBar();
    void createShortcuts();
    void createAreas();
    void placeAreas();
    void assignCursors();
    void showArea(QWidget *area);
    void showLetter(const QString &text);
    void editProfile();
    bool profileStored() const;

    // Start-up steps.
    void installDefaultDataFiles();
    void registerCursors();
    void promptForProfile();
    void applyStoredSettings();

    SettingsStore m_store;
    InstallSettings m_installation;
    // The program folder, ending with "/".
    QString m_programFolder;
    BaseCatalogue *m_catalogue = nullptr;
    std::unique_ptr<ServerDialog> m_serverDialog;

    // The frame.
    PictureButton *Image1 = nullptr;
    Picture *Image2 = nullptr;
    Picture *Image3 = nullptr;
    Picture *Image4 = nullptr;
    Picture *Image7 = nullptr;
    RectShape *Shape1 = nullptr;
    Picture *wiaTile1 = nullptr;
    Picture *wiaTile2 = nullptr;
    Picture *wiaTile3 = nullptr;

    // The side bar.
    PictureButton *Image5 = nullptr;
    PictureButton *Image6 = nullptr;
    PictureButton *Image8 = nullptr;
    PictureButton *Image9 = nullptr;
    PictureButton *Image11 = nullptr;
    HaloLabel *YuSoftLabel1 = nullptr;
    HaloLabel *YuSoftLabel2 = nullptr;
    HaloLabel *YuSoftLabel3 = nullptr;
    HaloLabel *YuSoftLabel4 = nullptr;
    HaloLabel *YuSoftLabel5 = nullptr;

    // The work areas.
    GeneratorArea *ScrollBox1 = nullptr;
    EditorArea *Panel2 = nullptr;
    LetterArea *Panel3 = nullptr;
    SyncArea *Panel4 = nullptr;
};
