#pragma once

#include "generator/CurseBuilder.h"
#include "sync/FtpProxySettings.h"
#include "words/WordLine.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>

class ClipPlayer;
class SmtpClient;
class TForm3;
class DatePicker;
class HaloLabel;
class Picture;
class QCheckBox;
class QFrame;
class QLabel;
class QButtonGroup;
class QLineEdit;
class QListView;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QStringListModel;
class QToolBar;
class QToolButton;

// The main window: the frame with its side bar and the four work areas. Its methods are grouped by
// subsystem: the frame and start-up in app/, the catalogue and editor in words/, the generator
// area in generator/, the letter in mail/, the synchronisation in sync/.
class TForm1 : public QWidget
{
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // The window's size as designed: every place and size of the frame refers to it.
    static constexpr QSize designedClientSize { 740, 454 };

    // Start-up, run once by the constructor before the window is first shown.
    void FormCreate();

    // The profile button of the synchronisation area.
    void FlatButton7Click();
    const FtpProxySettings &ftpProxy() const { return m_ftpProxy; }

    // The frame and the side bar.
    void FormResize();
    void YuSoftLabel1Click();
    void YuSoftLabel2Click();
    void YuSoftLabel3Click();
    void YuSoftLabel4Click();
    void YuSoftLabel5Click();
    void Image1Click();

    // The catalogue of word bases.
    void UpdateListBD();
    QString GetFileNamebyname(const QString &name) const;
    // The display names of the checked catalogue entries, in catalogue order.
    QStringList checkedBases() const;

    // The word base editor. Its current base is a display name, or "?DONTUSED?" while the
    // unused-words list is shown; the base button's tooltip shows it.
    QString currentBase() const;
    void ReloadEditorList();
    void ToolButton1Click();
    void PopupMenu1Popup();
    void BaseSelect(const QString &name);
    void ToolButton9Click();
    void ToolButton10Click();
    void ToolButton17Click();
    void ToolButton12Click();
    void ToolButton13Click();
    void ToolButton14Click();
    void ToolButton16Click();

    // The generator.
    QString FuckGenerate();
    void FlatButton3Click();
    void Edit1Change(QLineEdit *field);
    void Edit1KeyDown(QLineEdit *field, int key);
    void FlatCheckBox1Click();

    // The letter and the mail services.
    void FlatButton2Click();
    void FlatButton4Click();
    void SMTP20001Progress(qint64 total, qint64 current);
    void SpeedButton1Click();
    void SerPopUp1Buttons0Click(const QString &caption);
    SmtpClient *smtpClient() const { return SMTP20001; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createFrame();
    void assignCursors();
    void createSideBar();
    void createGeneratorArea();
    void createEditorArea();
    void createLetterArea();
    void createSyncArea();
    void showArea(QWidget *area);
    void addCatalogEntry(const QString &name, bool checked);
    PersonNames personNames() const;
    Sex sex() const;
    SeedRule seedRule() const;
    void showResultPanel();
    void setCurrentBase(const QString &name);
    bool unusedWordsShown() const;
    WordClass currentClass() const;
    QString selectedWord() const;
    void showUnusedWords();
    void setClassButtonsEnabled(bool enabled);

    // Start-up steps.
    void installDefaultDataFiles();
    void registerCursors();
    void promptForProfile();
    void assignMailAnimation();
    void setUpMailServer();
    void applyStoredSettings();
    void applyStoredMailSettings();
    void addReplyToLog();

    // The frame.
    Picture *Image1 = nullptr;
    Picture *Image2 = nullptr;
    Picture *Image3 = nullptr;
    Picture *Image4 = nullptr;
    Picture *Image7 = nullptr;
    QFrame *Shape1 = nullptr;
    Picture *wiaTile1 = nullptr;
    Picture *wiaTile2 = nullptr;
    Picture *wiaTile3 = nullptr;

    // The side bar.
    Picture *Image5 = nullptr;
    Picture *Image6 = nullptr;
    Picture *Image8 = nullptr;
    Picture *Image9 = nullptr;
    Picture *Image11 = nullptr;
    HaloLabel *YuSoftLabel1 = nullptr;
    HaloLabel *YuSoftLabel2 = nullptr;
    HaloLabel *YuSoftLabel3 = nullptr;
    HaloLabel *YuSoftLabel4 = nullptr;
    HaloLabel *YuSoftLabel5 = nullptr;

    // The word base editor.
    QFrame *Panel2 = nullptr;
    QListView *ListBox1 = nullptr;
    QStringListModel *m_wordList = nullptr;
    QToolBar *ToolBar1 = nullptr;
    QButtonGroup *m_classButtons = nullptr;
    QToolButton *ToolButton1 = nullptr;
    QToolButton *ToolButton2 = nullptr;
    QToolButton *ToolButton3 = nullptr;
    QToolButton *ToolButton4 = nullptr;
    QToolButton *ToolButton5 = nullptr;
    QToolButton *ToolButton7 = nullptr;
    QToolButton *ToolButton9 = nullptr;
    QToolButton *ToolButton10 = nullptr;
    QToolButton *ToolButton17 = nullptr;
    QToolButton *ToolButton12 = nullptr;
    QToolButton *ToolButton13 = nullptr;
    QToolButton *ToolButton14 = nullptr;
    QToolButton *ToolButton16 = nullptr;
    QMenu *PopupMenu1 = nullptr;

    // The other work areas.
    QFrame *Panel3 = nullptr;
    QFrame *Panel4 = nullptr;

    // The letter area.
    QLabel *Label7 = nullptr;
    QLabel *Label8 = nullptr;
    QLabel *Label9 = nullptr;
    QLabel *Label10 = nullptr;
    QLabel *Label11 = nullptr;
    QLineEdit *FlatEdit1 = nullptr;
    QLineEdit *FlatEdit2 = nullptr;
    QLineEdit *FlatEdit3 = nullptr;
    QLineEdit *FlatEdit4 = nullptr;
    QPlainTextEdit *FlatMemo2 = nullptr;
    QPlainTextEdit *FlatMemo3 = nullptr;
    QPushButton *FlatButton4 = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    QProgressBar *FlatGauge1 = nullptr;
    ClipPlayer *Animate1 = nullptr;
    SmtpClient *SMTP20001 = nullptr;
    QMenu *SerPopUp1 = nullptr;
    TForm3 *m_form3 = nullptr; // the mail server dialog, created on first use and kept
    bool m_sending = false;

    // The synchronisation area.
    QProgressBar *FlatGauge2 = nullptr;
    QPushButton *FlatButton5 = nullptr;
    QPushButton *FlatButton6 = nullptr;
    QPushButton *FlatButton7 = nullptr;
    QPushButton *FlatButton8 = nullptr;
    QPlainTextEdit *FlatMemo4 = nullptr;
    QListWidget *FlatCheckListBox1 = nullptr;
    QCheckBox *FlatCheckBox2 = nullptr;
    QCheckBox *FlatCheckBox3 = nullptr;
    QCheckBox *FlatCheckBox4 = nullptr;
    Picture *Image10 = nullptr;
    FtpProxySettings m_ftpProxy;

    // The generator area.
    QScrollArea *ScrollBox1 = nullptr;
    QWidget *m_generatorContent = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label5 = nullptr;
    QLabel *Label6 = nullptr;
    QLabel *Label12 = nullptr;
    QLabel *Label13 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QLineEdit *Edit2 = nullptr;
    QLineEdit *Edit3 = nullptr;
    QLineEdit *Edit4 = nullptr;
    QRadioButton *FlatRadioButton1 = nullptr;
    QRadioButton *FlatRadioButton2 = nullptr;
    QCheckBox *FlatCheckBox1 = nullptr;
    DatePicker *DateTimePicker1 = nullptr;
    QFrame *Shape2 = nullptr;
    QListWidget *CheckListBox1 = nullptr;
    QPushButton *FlatButton3 = nullptr;
    QFrame *Panel1 = nullptr;
    QPlainTextEdit *FlatMemo1 = nullptr;
    QPushButton *FlatButton1 = nullptr;
    QPushButton *FlatButton2 = nullptr;
    // Per name field: the last key was Backspace, so the field is not completed.
    QHash<const QLineEdit *, bool> m_completionOff;
};
