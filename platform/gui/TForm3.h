#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The mail server dialog: a connection name, the SMTP server and port, the encryption ("Шифрование":
// none, STARTTLS or TLS from the start) and a login with its password, and a proxy. The main window
// creates it on first use and keeps it for the rest of the run, so its fields show what was last
// entered. It serves the FTP proxy settings too, with everything but the proxy switch, host and
// port hidden (setFtpProxyMode()). It only shows and gives back the fields: the letter turns them into
// a mail service and the synchronisation into its proxy, so neither area depends on the other.
class TForm3 : public QDialog
{
    Q_OBJECT

public:
    // exampleSmtpHost is the server named as an example above the server field.
    explicit TForm3(const QString &exampleSmtpHost, QWidget *owner = nullptr);

    // The fields as the user left them.
    QString connectionName() const;
    QString server() const;
    QString portText() const;
    // The chosen encryption's number: 0 none, 1 STARTTLS, 2 TLS from the start.
    int encryptionNumber() const;
    QString login() const;
    QString password() const;
    QString proxyString() const;
    // Empties the password field: unlike the others, it does not wait for the next use.
    void clearPassword();

    // The proxy part of the fields, for the FTP proxy settings.
    bool proxyChecked() const;
    QString proxyHost() const;
    QString proxyPortText() const;

    // Hides the connection name, server, port, encryption, login, password and proxy string with
    // their labels; false shows them again.
    void setFtpProxyMode(bool on);

    // Enables the proxy host, port and string fields and their labels exactly when the proxy box
    // is checked.
    void FlatCheckBox1Click();

private:
    void createControls(const QString &exampleSmtpHost);

    QLabel *NameLabel = nullptr;
    QLineEdit *FlatEdit6 = nullptr;
    QLabel *ServerLabel = nullptr;
    QLineEdit *FlatEdit1 = nullptr;
    QLabel *PortLabel = nullptr;
    QLineEdit *FlatEdit2 = nullptr;
    QLabel *EncryptionLabel = nullptr;
    QComboBox *EncryptionBox = nullptr;
    QLabel *LoginLabel = nullptr;
    QLineEdit *LoginEdit = nullptr;
    QLabel *PasswordLabel = nullptr;
    QLineEdit *PasswordEdit = nullptr;
    QCheckBox *FlatCheckBox1 = nullptr;
    QLabel *ProxyHostLabel = nullptr;
    QLineEdit *FlatEdit3 = nullptr;
    QLabel *ProxyPortLabel = nullptr;
    QLineEdit *FlatEdit4 = nullptr;
    QLabel *ProxyStringLabel = nullptr;
    QLineEdit *FlatEdit5 = nullptr;
    QPushButton *FlatButton1 = nullptr;
    QPushButton *FlatButton2 = nullptr;
};
