// grumbex-sign: the maker's tool for signed program updates.
//
//   grumbex-sign keygen DIR                 writes DIR/update.key (secret) and DIR/update.pub (public)
//   grumbex-sign sign KEYFILE FOLDER [--release N]
//                                           writes FOLDER/Manifest.txt, signed with the secret key as
//                                           the next release (or release N) of that key
//   grumbex-sign point HOST PORT USER - PUBFILE [--tls MODE] [--pin DIGEST]
//                                           points this user's Grumbex at an FTP server and a key;
//                                           the password comes from standard input; MODE 0, 1 or 2
//                                           is "FTP TLS", DIGEST the server certificate's SHA-256
//   grumbex-sign unpoint                    takes those settings back out again
//
// Exit codes: 0 done, 1 wrong command line, 2 the command failed.

#include "platform/AtomicFile.h"
#include "platform/GrumbexError.h"
#include "platform/SettingsKeys.h"
#include "platform/SettingsStore.h"
#include "platform/net/TlsPolicy.h"
#include "sync/UpdateFolder.h"
#include "sync/UpdateKeys.h"
#include "sync/UpdateManifest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include <sys/stat.h>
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
// Beside a key file "NAME.key": "NAME.release", the last release signed with that key.
const QString keySuffix = u".key"_s;
const QString releaseSuffix = u".release"_s;
const QString releaseOption = u"--release"_s;
const QString tlsOption = u"--tls"_s;
const QString pinOption = u"--pin"_s;

namespace Installation = Settings::Installation;

const char usage[]
    = "Использование:\n"
      "  grumbex-sign keygen ПАПКА\n"
      "      новая пара ключей: ПАПКА/update.key (секретный) и ПАПКА/update.pub (открытый)\n"
      "  grumbex-sign sign ФАЙЛ_КЛЮЧА ПАПКА_ОБНОВЛЕНИЯ [--release НОМЕР]\n"
      "      подписанный манифест ПАПКА_ОБНОВЛЕНИЯ/Manifest.txt (папка устроена как GXUpdate)\n"
      "      как следующий выпуск этого ключа или как выпуск НОМЕР (выше последнего)\n"
      "  grumbex-sign point FTP_СЕРВЕР ПОРТ ПОЛЬЗОВАТЕЛЬ - ФАЙЛ_update.pub [--tls РЕЖИМ] [--pin SHA256]\n"
      "      направить Grumbex этого пользователя на FTP-сервер и ключ обновлений;\n"
      "      пароль читается из стандартного ввода; РЕЖИМ шифрования (FTPS): 0 никогда,\n"
      "      1 если сервер предлагает, 2 обязательно (без --tls: значение сборки);\n"
      "      SHA256 — отпечаток сертификата сервера, которому доверять (самоподписанного)\n"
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

// The tool's own files are never written through a symbolic link, which could lead anywhere.
void refuseLink(const QString &path)
{
    if (QFileInfo(path).isSymLink()) {
        throw GrumbexError(
            u"«%1» — символическая ссылка; через ссылку grumbex-sign ничего не записывает."_s.arg(native(path)));
    }
}

// Whether anything at all is there, a link that leads nowhere included.
bool taken(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

void keygen(const QString &folder)
{
    if (!QDir().mkpath(folder))
        throw GrumbexError(u"Не удаётся создать папку «%1»."_s.arg(native(folder)));
    const QDir dir(folder);
    for (const QString &name : { secretKeyName, publicKeyName })
        refuseLink(dir.filePath(name));
    if (taken(dir.filePath(secretKeyName)) || taken(dir.filePath(publicKeyName))) {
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

// Tells the maker when others may read his secret key.
void warnWhenExposed(const QString &keyFile)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(keyFile).constData(), &info) != 0 || (info.st_mode & (S_IRWXG | S_IRWXO)) == 0)
        return;
    const QString mode = QString::number(info.st_mode & 0777, 8).rightJustified(4, u'0');
    std::fputs(
        (u"grumbex-sign: внимание: секретный ключ «%1» доступен не только владельцу (права %2); "
         "его мог прочитать кто угодно на этой машине. Закройте его: chmod 600 %1\n"_s.arg(native(keyFile), mode))
            .toUtf8()
            .constData(),
        stderr);
}

// "NAME.release" beside the key file "NAME.key".
QString releaseFileOf(const QString &keyFile)
{
    const QFileInfo key(keyFile);
    QString name = key.fileName();
    if (name.endsWith(keySuffix))
        name.chop(keySuffix.size());
    return key.dir().filePath(name + releaseSuffix);
}

// The last release signed with the key; 0 before the first.
qint32 lastRelease(const QString &releaseFile)
{
    refuseLink(releaseFile);
    if (!QFileInfo::exists(releaseFile))
        return 0;
    QFile file(releaseFile);
    if (!file.open(QIODevice::ReadOnly))
        throw GrumbexError(u"Не удаётся прочитать файл выпусков «%1»."_s.arg(native(releaseFile)));
    bool number = false;
    const qint64 last = file.read(maxKeyFileSize + 1).trimmed().toLongLong(&number);
    if (!number || last < 1 || last > UpdateManifest::maxRelease) {
        throw GrumbexError(u"В файле выпусков «%1» нет номера выпуска. Восстановите его: номер последнего "
                           "подписанного выпуска, одной строкой."_s.arg(native(releaseFile)));
    }
    return qint32(last);
}

qint32 chosenRelease(const QString &given, qint32 last)
{
    if (given.isEmpty()) {
        if (last == UpdateManifest::maxRelease)
            throw GrumbexError(u"Выпуски этого ключа исчерпаны: подписан наибольший, %1."_s.arg(last));
        return last + 1;
    }
    bool number = false;
    const qint64 release = given.toLongLong(&number);
    if (!number || release < 1 || release > UpdateManifest::maxRelease || given != QString::number(release)) {
        throw GrumbexError(
            u"Номер выпуска «%1» не целое число от 1 до %2."_s.arg(given).arg(UpdateManifest::maxRelease));
    }
    if (release <= last) {
        throw GrumbexError(u"Выпуск %1 не выше последнего подписанного этим ключом (%2): установленные программы "
                           "приняли бы его за старый. Нужен номер больше %2."_s.arg(release)
                               .arg(last));
    }
    return qint32(release);
}

void sign(const QString &keyFile, const QString &folder, const QString &givenRelease)
{
    const QByteArray secretKey = UpdateKeys::secretKeyFromBase64(readKeyFile(keyFile));
    if (secretKey.isEmpty()) {
        throw GrumbexError(u"«%1» не секретный ключ подписи: нужен файл %2, записанный командой "
                           "«grumbex-sign keygen»."_s.arg(native(keyFile), secretKeyName));
    }
    warnWhenExposed(keyFile);
    const QString releaseFile = releaseFileOf(keyFile);
    const qint32 release = chosenRelease(givenRelease, lastRelease(releaseFile));
    const QString target = QDir(folder).filePath(UpdateManifest::fileName());

    const UpdateFolder update(folder);
    refuseLink(target);
    for (const UpdateFolder::Skipped &skipped : update.skipped())
        say(u"Пропущено «%1»: %2."_s.arg(skipped.path, skipped.reason));
    const QByteArray manifest = UpdateManifest::sign(update.entries(), release, secretKey);
    // The public half of the secret key checks the result as an installation will.
    const QString publicKey
        = QString::fromLatin1(secretKey.sliced(UpdateKeys::secretKeySize - UpdateKeys::publicKeySize).toBase64());
    const qsizetype files = UpdateManifest::verified(manifest, publicKey).entries().size();
    // The number is spent before the manifest exists: two manifests of one release must never be.
    AtomicFile::write(releaseFile, QByteArray::number(release) + '\n');
    AtomicFile::write(target, manifest);
    say(u"Манифест записан: %1 (выпуск %2, файлов: %3)"_s.arg(native(target)).arg(release).arg(files));
}

// The password is read from standard input (without echo on a terminal), so that it shows neither
// in the process list nor in the shell's history.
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
    if (!std::getline(std::cin, line))
        line.clear();
    if (quiet) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fputc('\n', stderr);
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

// The value of an option "NAME VALUE" taken out of the arguments; none when it is not there. An option
// without its value, or given twice, is a wrong command line (empty value returned as " ").
std::optional<QString> takeOption(QStringList &arguments, const QString &name)
{
    const qsizetype at = arguments.indexOf(name);
    if (at < 0)
        return std::nullopt;
    if (at + 1 >= arguments.size())
        return u" "_s;
    QString value = arguments.takeAt(at + 1);
    arguments.removeAt(at);
    return value;
}

void point(const QStringList &arguments, const std::optional<QString> &tlsText, const std::optional<QString> &pinText)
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
    if (arguments[3] != "-"_L1) {
        throw GrumbexError(u"Пароль в командной строке виден всем в списке процессов и остаётся в истории "
                           "команд. Укажите вместо него «-» и введите пароль со стандартного ввода."_s);
    }
    std::optional<int> tls;
    if (tlsText) {
        bool isNumber = false;
        tls = tlsText->toInt(&isNumber);
        if (!isNumber || *tls < 0 || *tls > 2)
            throw GrumbexError(u"Режим шифрования «%1» не 0 (никогда), 1 (если сервер предлагает) или "
                               "2 (обязательно)."_s.arg(*tlsText));
    }
    std::optional<QString> pin;
    if (pinText) {
        const std::optional<QByteArray> digest = TlsPolicy::parsePin(*pinText);
        if (!digest)
            throw GrumbexError(u"«%1» не отпечаток сертификата: нужен его SHA-256, 64 шестнадцатеричные "
                               "цифры (как их пишет openssl x509 -noout -fingerprint -sha256)."_s.arg(*pinText));
        pin = TlsPolicy::pinText(*digest);
    }
    const QString password = readPassword();
    if (password.isEmpty())
        throw GrumbexError(u"Пароль пуст (или ввод кончился раньше него): настройки не записаны."_s);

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
    // What is not given is taken out, so that nothing of an earlier server stays (its pin above all):
    // the build's defaults hold for it.
    if (tls)
        key->write(Installation::ftpTls, *tls);
    else
        key->deleteValue(Installation::ftpTls.nameText());
    if (pin)
        key->write(Installation::ftpTlsPin, *pin);
    else
        key->deleteValue(Installation::ftpTlsPin.nameText());
    change.commit();
    say(u"Grumbex синхронизируется с %1:%2 (пользователь %3) и принимает обновления с ключом %4."_s.arg(
        host, QString::number(port), user, publicKey));
    if (tls)
        say(u"Шифрование (FTP TLS): %1%2."_s.arg(
            QString::number(*tls), pin ? u", сертификат сервера закреплён: "_s + *pin : QString()));
    say(u"Настройки записаны в %1; отменить: grumbex-sign unpoint"_s.arg(native(store.databasePath())));
}

void unpoint()
{
    const SettingsStore store;
    // Without the key there is nothing to take out, and nothing is created.
    SettingsChange change(store);
    if (std::optional<SettingsKey> key = change.openKey(SettingsKeys::installation(), false)) {
        for (const char16_t *name : { Installation::ftpHost.name, Installation::ftpPort.name,
                 Installation::ftpUser.name, Installation::ftpPassword.name, Installation::updateKey.name,
                 Installation::ftpTls.name, Installation::ftpTlsPin.name })
            key->deleteValue(QString::fromUtf16(name));
        change.commit();
    }
    say(u"Настройки сервера убраны из %1: действуют значения сборки."_s.arg(native(store.databasePath())));
}

// "sign KEYFILE FOLDER", with "--release N" before, between or after them.
int signCommand(QStringList arguments)
{
    QString release;
    const qsizetype option = arguments.indexOf(releaseOption);
    if (option >= 0) {
        if (option + 1 >= arguments.size()) {
            std::fputs(usage, stderr);
            return exitUsage;
        }
        release = arguments.takeAt(option + 1);
        arguments.removeAt(option);
        // A number that is empty would mean "the next one".
        if (release.isEmpty())
            release = u" "_s;
    }
    if (arguments.size() != 2 || arguments.contains(releaseOption)) {
        std::fputs(usage, stderr);
        return exitUsage;
    }
    sign(arguments[0], arguments[1], release);
    return exitDone;
}

// "point HOST PORT USER - PUBFILE", with "--tls MODE" and "--pin DIGEST" anywhere among them.
int pointCommand(QStringList arguments)
{
    const std::optional<QString> tls = takeOption(arguments, tlsOption);
    const std::optional<QString> pin = takeOption(arguments, pinOption);
    if (arguments.size() != 5 || arguments.contains(tlsOption) || arguments.contains(pinOption)) {
        std::fputs(usage, stderr);
        return exitUsage;
    }
    point(arguments, tls, pin);
    return exitDone;
}

int run(const QStringList &arguments)
{
    const QString command = arguments.value(0);
    const QStringList rest = arguments.mid(1);
    if (command == "keygen"_L1 && rest.size() == 1)
        keygen(rest[0]);
    else if (command == "sign"_L1 && (rest.size() == 2 || rest.size() == 4))
        return signCommand(rest);
    else if (command == "point"_L1 && rest.size() >= 5)
        return pointCommand(rest);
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
