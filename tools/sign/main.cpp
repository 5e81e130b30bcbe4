// grumbex-sign: the maker's tool for signed program updates.
//
//   grumbex-sign keygen DIR                 writes DIR/update.key (secret) and DIR/update.pub (public)
//   grumbex-sign sign KEYFILE FOLDER        writes FOLDER/Manifest.txt, signed with the secret key
//   grumbex-sign point HOST PORT USER PASSWORD PUBFILE
//                                           points this user's Grumbex at an FTP server and a key
//   grumbex-sign unpoint                    takes those settings back out again
//
// Exit codes: 0 done, 1 wrong command line, 2 the command failed.

#include "platform/AtomicFile.h"
#include "platform/GrumbexError.h"
#include "platform/SettingsKeys.h"
#include "platform/SettingsStore.h"
#include "sync/UpdateKeys.h"
#include "sync/UpdateManifest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <iostream>
#include <string>

#include <termios.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int exitDone = 0;
constexpr int exitUsage = 1;
constexpr int exitFailed = 2;

// Key files hold one line of base64; anything much longer is not a key file.
constexpr qint64 maxKeyFileSize = 1024;

const QString secretKeyName = u"update.key"_s;
const QString publicKeyName = u"update.pub"_s;

namespace Installation = Settings::Installation;

const char usage[] = "Использование:\n"
                     "  grumbex-sign keygen ПАПКА\n"
                     "      новая пара ключей: ПАПКА/update.key (секретный) и ПАПКА/update.pub (открытый)\n"
                     "  grumbex-sign sign ФАЙЛ_КЛЮЧА ПАПКА_ОБНОВЛЕНИЯ\n"
                     "      подписанный манифест ПАПКА_ОБНОВЛЕНИЯ/Manifest.txt (папка устроена как GXUpdate)\n"
                     "  grumbex-sign point FTP_СЕРВЕР ПОРТ ПОЛЬЗОВАТЕЛЬ ПАРОЛЬ ФАЙЛ_update.pub\n"
                     "      направить Grumbex этого пользователя на FTP-сервер и ключ обновлений;\n"
                     "      ПАРОЛЬ \"-\" читается из стандартного ввода\n"
                     "  grumbex-sign unpoint\n"
                     "      убрать эти настройки: снова действуют значения сборки\n";

void say(const QString &text)
{
    std::fputs(text.toUtf8().append('\n').constData(), stdout);
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QByteArray readKeyFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw GrumbexError(u"Не удаётся прочитать файл ключа «%1»."_s.arg(native(path)));
    return file.read(maxKeyFileSize + 1);
}

void keygen(const QString &folder)
{
    if (!QDir().mkpath(folder))
        throw GrumbexError(u"Не удаётся создать папку «%1»."_s.arg(native(folder)));
    const QDir dir(folder);
    if (dir.exists(secretKeyName) || dir.exists(publicKeyName)) {
        // A lost secret key can never sign again for the installations that carry its public key.
        throw GrumbexError(u"В папке «%1» уже есть ключ (%2 или %3); он не перезаписывается."_s.arg(
            native(folder), secretKeyName, publicKeyName));
    }
    const UpdateKeys::KeyPair pair = UpdateKeys::generate();
    AtomicFile::write(dir.filePath(secretKeyName), pair.secretKey.toBase64() + '\n',
        QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    AtomicFile::write(dir.filePath(publicKeyName), pair.publicKey.toBase64() + '\n');
    say(u"Секретный ключ: %1 (храните его в тайне)"_s.arg(native(dir.filePath(secretKeyName))));
    say(u"Открытый ключ:  %1"_s.arg(native(dir.filePath(publicKeyName))));
    say(u"Update Key: %1"_s.arg(QString::fromLatin1(pair.publicKey.toBase64())));
}

void sign(const QString &keyFile, const QString &folder)
{
    const QByteArray secretKey = UpdateKeys::secretKeyFromBase64(readKeyFile(keyFile));
    if (secretKey.isEmpty()) {
        throw GrumbexError(u"«%1» не секретный ключ подписи: нужен файл %2, записанный командой "
                           "«grumbex-sign keygen»."_s.arg(native(keyFile), secretKeyName));
    }
    const QByteArray manifest = UpdateManifest::build(folder, secretKey);
    // The public half of the secret key checks the result as an installation will.
    const QString publicKey
        = QString::fromLatin1(secretKey.sliced(UpdateKeys::secretKeySize - UpdateKeys::publicKeySize).toBase64());
    const qsizetype files = UpdateManifest::verified(manifest, publicKey).entries().size();
    const QString target = QDir(folder).filePath(UpdateManifest::fileName());
    AtomicFile::write(target, manifest);
    say(u"Манифест записан: %1 (файлов: %2)"_s.arg(native(target)).arg(files));
}

// A password given as "-" is read from standard input (without echo on a terminal), so that it
// shows neither in the process list nor in the shell's history.
QString readPassword()
{
    termios saved {};
    const bool quiet = isatty(STDIN_FILENO) != 0 && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (quiet) {
        std::fputs("Пароль FTP: ", stderr);
        termios noEcho = saved;
        noEcho.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &noEcho);
    }
    std::string line;
    std::getline(std::cin, line);
    if (quiet) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fputc('\n', stderr);
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

void point(const QStringList &arguments)
{
    const QString &host = arguments[0];
    bool numeric = false;
    const int port = arguments[1].toInt(&numeric);
    if (host.trimmed().isEmpty())
        throw GrumbexError(u"Не указан FTP-сервер."_s);
    if (!numeric || port < 1 || port > 65535)
        throw GrumbexError(u"Порт «%1» не число от 1 до 65535."_s.arg(arguments[1]));
    const QString &user = arguments[2];
    const QString &keyFile = arguments[4];
    const QString publicKey = QString::fromLatin1(readKeyFile(keyFile)).trimmed();
    try {
        UpdateKeys::publicKeyFromBase64(publicKey);
    } catch (const GrumbexError &) {
        throw GrumbexError(u"«%1» не открытый ключ обновлений: нужен файл %2, записанный командой "
                           "«grumbex-sign keygen»."_s.arg(native(keyFile), publicKeyName));
    }
    const QString password = arguments[3] == "-"_L1 ? readPassword() : arguments[3];

    const SettingsStore store;
    // The five values are one change: a server without its account or key is never pointed at.
    SettingsChange change(store);
    std::optional<SettingsKey> key = change.openKey(SettingsKeys::installation(), true);
    if (!key)
        throw GrumbexError(u"Не удаётся открыть хранилище настроек «%1»."_s.arg(native(store.databasePath())));
    key->write(Installation::ftpHost, host);
    key->write(Installation::ftpPort, port);
    key->write(Installation::ftpUser, user);
    key->write(Installation::ftpPassword, password);
    key->write(Installation::updateKey, publicKey);
    change.commit();
    say(u"Grumbex синхронизируется с %1:%2 (пользователь %3) и принимает обновления с ключом %4."_s.arg(
        host, QString::number(port), user, publicKey));
    say(u"Настройки записаны в %1; отменить: grumbex-sign unpoint"_s.arg(native(store.databasePath())));
}

void unpoint()
{
    const SettingsStore store;
    // Without the key there is nothing to take out, and nothing is created.
    SettingsChange change(store);
    if (std::optional<SettingsKey> key = change.openKey(SettingsKeys::installation(), false)) {
        for (const char16_t *name : { Installation::ftpHost.name, Installation::ftpPort.name,
                 Installation::ftpUser.name, Installation::ftpPassword.name, Installation::updateKey.name })
            key->deleteValue(QString::fromUtf16(name));
        change.commit();
    }
    say(u"Настройки сервера убраны из %1: действуют значения сборки."_s.arg(native(store.databasePath())));
}

int run(const QStringList &arguments)
{
    const QString command = arguments.value(0);
    const QStringList rest = arguments.mid(1);
    if (command == "keygen"_L1 && rest.size() == 1)
        keygen(rest[0]);
    else if (command == "sign"_L1 && rest.size() == 2)
        sign(rest[0], rest[1]);
    else if (command == "point"_L1 && rest.size() == 5)
        point(rest);
    else if (command == "unpoint"_L1 && rest.isEmpty())
        unpoint();
    else {
        std::fputs(usage, stderr);
        return exitUsage;
    }
    return exitDone;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    try {
        return run(application.arguments().mid(1));
    } catch (const GrumbexError &error) {
        std::fputs((u"grumbex-sign: "_s + error.text() + u'\n').toUtf8().constData(), stderr);
        return exitFailed;
    }
}
