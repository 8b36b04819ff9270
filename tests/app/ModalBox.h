#pragma once
// Answering the window's message boxes in widget tests. The window opens an error box only
// after it has dropped the input queued during a run, so a test waits for the box to show.

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>
#include <functional>

// Runs `inspect` on the message box that opens next, then presses its OK button.
inline void OnNextMessageBox(const std::function<void(QMessageBox&)>& inspect,
                             int triesLeft = 200) {
    QTimer::singleShot(10, [inspect, triesLeft] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box && triesLeft > 0) return OnNextMessageBox(inspect, triesLeft - 1);
        QVERIFY(box);
        inspect(*box);
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
}
