// Helpers shared by the Qt tests.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace qv::qt::testing {

// Waits for the next modal widget of type W to show, then acts on it.
template <class W>
void WhenShown(std::function<void(W*)> act) {
  auto* poll = new QTimer(qApp);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
    auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
    if (!w || !w->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    act(w);
  });
  poll->start(10);
}

}  // namespace qv::qt::testing
