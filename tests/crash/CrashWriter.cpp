// Runs one of the program's write paths in a program folder of the caller's, so that the caller can
// kill it with SIGKILL while it writes:
//
//   crash_writer add <folder>                       the editor adds a word to "BD/1.txt"
//   crash_writer delete <folder>                    the editor deletes the first word of "BD/1.txt"
//   crash_writer mail <folder>                      a mail service replaces another in "SMTP.ini"
//   crash_writer profile <folder>                   the profile dialog saves a profile
//   crash_writer bases <folder> <port>              a synchronisation with the server on 127.0.0.1:<port>
//                                                   whose base choices go to "BDload.ini"
//   crash_writer adds <folder> <prefix> <count>     the editor adds <count> words, one after the other
//
// The settings store is the one of XDG_CONFIG_HOME. Everything is set up before the writer prints
// "write" (for "adds": before it reads the line "go"); it prints "done" when the path has returned.

#include "app/TForm2.h"
#include "mail/MailServices.h"
#include "platform/ProgramFolder.h"
#include "platform/SettingsStore.h"
#include "platform/gui/Dialogs.h"
#include "sync/FtpClient.h"
#include "sync/SyncProgress.h"
#include "sync/SyncRun.h"
#include "words/BaseCatalogue.h"
#include "words/WordEditor.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cstdio>
#include <iostream>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace {

void say(const char *line)
{
    std::puts(line);
    std::fflush(stdout);
}

template<typename Widget>
Widget *child(QWidget *parent, const QString &name)
{
    auto *widget = parent->findChild<Widget *>(name);
    if (!widget)
        qFatal("no control %s", qPrintable(name));
    return widget;
}

void saveProfile()
{
    auto *dialog = new TForm2(nullptr, SettingsStore());
    child<QLineEdit>(dialog, u"Edit1"_s)->setText(u"Вася Пупкин"_s);
    child<QRadioButton>(dialog, u"RadioButton1"_s)->setChecked(true);
    child<QLineEdit>(dialog, u"Edit2"_s)->setText(u"Тверь"_s);
    child<QLineEdit>(dialog, u"Edit3"_s)->setText(u"vasya@example.org"_s);
    child<QComboBox>(dialog, u"ComboBox1"_s)->setEditText(u"Переписал у друга."_s);
    QPushButton *save = child<QPushButton>(dialog, u"Button1"_s);
    say("write");
    save->click();
}

void synchronise(int port)
{
    FtpClient client;
    client.setHost(u"127.0.0.1"_s);
    client.setPort(port);
    client.setUserId(u"grumbex"_s);
    client.setPassword(u"pass-word"_s);
    NetTimeOuts timeOuts;
    timeOuts.idle = std::chrono::seconds(20);
    client.setTimeOuts(timeOuts);
    BaseCatalogue catalogue;
    catalogue.UpdateListBD();
    SyncProgress progress;
    const SettingsStore store;
    SyncRun run(&client, store, &progress, ProgramFolder::path());
    SyncRun::Prompts prompts;
    prompts.refreshCatalogue = [&catalogue](const BaseFiles::Examined &) {
        catalogue.UpdateListBD();
        return catalogue.lastReading();
    };
    prompts.message = [](const QString &text, SyncRun::Icon) { std::fprintf(stderr, "%s\n", qPrintable(text)); };
    prompts.question = [](const QString &, const QString &) { return false; };
    prompts.information = [](const QString &, const QString &) {};
    // Every offered base is taken: the choices written to "BDload.ini" change.
    prompts.chooseBases = [](QList<SyncExchange::BaseEntry> &entries) {
        for (SyncExchange::BaseEntry &entry : entries) {
            if (entry.choice == SyncExchange::Choice::Unchecked)
                entry.choice = SyncExchange::Choice::Checked;
        }
        say("write");
        return true;
    };
    run.run({ false, true, true }, prompts);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    if (arguments.size() < 2) {
        std::fputs("usage: crash_writer add|delete|mail|profile|bases|adds <folder> ...\n", stderr);
        return 2;
    }
    const QString &mode = arguments[0];
    ProgramFolder::setOverride(arguments[1]);
    // No dialog may wait for an answer: the caller's kill is the only end besides "done".
    Dialogs::setTestMode(true);
    const QString base = ProgramFolder::resolve(u"BD/1.txt"_s);

    if (mode == "add"_L1) {
        say("write");
        WordEditor::appendLine(base, u"11новое слово"_s, WordEditor::Missing::Fails);
    } else if (mode == "delete"_L1) {
        say("write");
        WordEditor::deleteWord(base, WordClass::MasculineNoun, u"слово0"_s);
    } else if (mode == "mail"_L1) {
        const MailServices services(ProgramFolder::resolve(u"SMTP.ini"_s), u"mx.example"_s);
        NewMailService service { u"Моя почта"_s, u"mx.yandex.ru"_s, u"2525"_s, true, u"proxy.example"_s, u"3128"_s,
            u"CONNECT %h% %p%"_s };
        say("write");
        MailServices(services).add(service);
    } else if (mode == "profile"_L1) {
        saveProfile();
    } else if (mode == "bases"_L1 && arguments.size() == 3) {
        synchronise(arguments[2].toInt());
    } else if (mode == "adds"_L1 && arguments.size() == 4) {
        say("ready");
        std::string go;
        std::getline(std::cin, go);
        for (int i = 0; i < arguments[3].toInt(); ++i)
            WordEditor::appendLine(base, u"11"_s + arguments[2] + QString::number(i), WordEditor::Missing::Fails);
    } else {
        std::fprintf(stderr, "unknown mode %s\n", qPrintable(mode));
        return 2;
    }
    say("done");
    return 0;
}
