#pragma once
// The program's message boxes, the question before a run is stopped, and the general error report. Every box goes through one
// presenter, so the tests can put a recorder in place of the modal box and never wait for a person.

#include <QString>
#include <string>

#include "app/ErrorReport.h"

namespace app {

enum class BoxKind {
    Plain,        // caption: the application title, no icon
    Information,  // caption "Informação", information icon
    Error,        // caption: the application title, stop icon
    Question,     // caption: the application title, question icon, "Sim" and "Não"
};

struct Box {
    BoxKind kind;
    QString caption;
    QString text;
    // Under the text, smaller: what the box adds to the design's text (the run's summary, the
    // server a login went to); empty: nothing.
    QString detail{};
};

class BoxPresenter {
public:
    virtual ~BoxPresenter() = default;
    // Returns when the operator has dismissed the box with its one button, "OK".
    virtual void present(const Box& box) = 0;
    // A question box: whether the operator answered "Sim".
    virtual bool ask(const Box& box) = 0;
};

// The real thing: a modal box centred on the screen; Enter and Esc both press "OK".
class ModalBoxPresenter : public BoxPresenter {
public:
    void present(const Box& box) override;
    bool ask(const Box& box) override;  // Enter: "Sim"; Esc: "Não"
};

// nullptr puts the modal presenter back.
void setBoxPresenter(BoxPresenter* presenter);

// Shows a box of that kind, unless the program is closing: then it returns at once.
void showBox(BoxKind kind, const QString& text, const QString& detail = {});

// Asks a yes/no question; false at once while the program is closing.
bool askQuestion(const QString& text);

// Once the main window has been asked to close, boxes no longer wait for the operator.
void setProgramClosing(bool closing);
bool programClosing();

// The general error report: a stop box with errorReportText(message).
void reportFailure(const std::string& message);

}  // namespace app
