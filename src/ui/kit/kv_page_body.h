#pragma once

class QVBoxLayout;
class QWidget;

namespace vamlor::ui {

class KvWorkspace;

// A page's scrolling area and the column it scrolls. The workspace fills the
// page (no margins); the body's rows stand 6 units apart without margins.
// The page fills layout, then hands the body over with
// workspace->setBody(body), once its rows are in place.
struct KvPageBody
{
    KvWorkspace *workspace;
    QWidget *body;
    QVBoxLayout *layout;
};

KvPageBody kvPageBody(QWidget *page);

} // namespace vamlor::ui
