// Qt's own texts in the window's language: the standard buttons and the edit fields' context menu.

#include "app/QtTranslations.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTranslator>

#include <memory>

using namespace Qt::Literals::StringLiterals;

// Everything happens in one slot because an installed translator acts on the whole process: the
// English check has to run before install() and the Russian ones after it.
class QtTranslationsTest : public QObject
{
    Q_OBJECT

private slots:
    void standardTextsAreRussian()
    {
        QVERIFY2(QFile::exists(QtTranslations::folder() + u"/qtbase_ru.qm"_s), qPrintable(QtTranslations::folder()));
        // Proves that the starting state is English, so the Russian captions further down must
        // come from install() and not from a translator that was already loaded.
        QMessageBox before(QMessageBox::Question, u"Вопрос"_s, u"Да?"_s, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(before.button(QMessageBox::Yes)->text(), u"&Yes"_s);

        QVERIFY(QtTranslations::install());
        // Once is enough.
        QVERIFY(QtTranslations::install());
        // A repeated call reports success too, so the translators owned by the application are
        // counted to show that no second one was added.
        QCOMPARE(QCoreApplication::instance()->findChildren<QTranslator *>().size(), 1);

        QMessageBox question(QMessageBox::Question, u"Вопрос"_s, u"Да?"_s, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(question.button(QMessageBox::Yes)->text(), u"&Да"_s);
        QCOMPARE(question.button(QMessageBox::No)->text(), u"&Нет"_s);
        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), u"Отмена"_s);

        QLineEdit field(u"текст"_s);
        // The caller owns this menu, hence the unique_ptr.
        const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
        QStringList items;
        // A text such as "&Копировать", a tab and "Ctrl+C" is cut to "&Копировать".
        for (const QAction *action : menu->actions())
            items.append(action->text().section(u'\t', 0, 0)); // without the shortcut after a tab
        QVERIFY2(items.contains(u"&Копировать"_s), qPrintable(items.join(u", "_s)));
        QVERIFY2(items.contains(u"Выделить всё"_s), qPrintable(items.join(u", "_s)));
    }
};

QTEST_MAIN(QtTranslationsTest)
#include "QtTranslationsTest.moc"
