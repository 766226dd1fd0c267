/*
 * Ties window names to the functions that build their views. Most windows pair a model class with
 * a generated layout through uiView; the others have a factory here that casts the general Form to
 * the model it needs and returns null when the type does not fit. Registration builds no window:
 * the factories are only handed to the prompt. The table windows share one factory, which takes
 * its measures from the form's own design.
 */
#include "tillui/TillViews.h"

#include "sale/FindOrder.h"
#include "devices/FrmBAXI.h"
#include "tillui/FrmBAXIView.h"
#include "dayend/FrmDayEnd.h"
#include "sale/FrmEditValue.h"
#include "sale/FrmFindCustomer.h"
#include "sale/FrmFindProduct.h"
#include "backoffice/FrmAbout.h"
#include "backoffice/FrmEditCustomer.h"
#include "backoffice/FrmEditProduct.h"
#include "backoffice/FrmDataEdit2.h"
#include "backoffice/FrmEditTax.h"
#include "backoffice/FrmEditTrans.h"
#include "backoffice/FrmTimeChart.h"
#include "tillui/FrmTimeChartView.h"
#include "tillui/PlacedView.h"
#include "backoffice/FrmKeyHelp.h"
#include "backoffice/FrmListDialog.h"
#include "backoffice/FrmNewCustomer.h"
#include "backoffice/FrmNewProduct.h"
#include "backoffice/FrmOptions.h"
#include "core/FrmLogin.h"
#include "sale/FrmMain.h"
#include "core/FrmProgress.h"
#include "tillui/FrmProgressView.h"
#include "tillui/FrmMainView.h"
#include "tillui/FrmReportPreviewView.h"
#include "dayend/FrmResetDayEnd.h"
#include "ui/QtOperatorPrompt.h"
#include "ui_FrmAbout.h"
#include "ui_FrmBAXI.h"
#include "ui_FrmDayEnd.h"
#include "ui_FrmEditCustomer.h"
#include "ui_FrmEditProduct.h"
#include "ui_FrmEditTax.h"
#include "ui_FrmEditValue.h"
#include "ui_FrmFindCustomer.h"
#include "ui_FrmFindProduct.h"
#include "ui_FrmFindOrder.h"
#include "ui_FrmKeyHelp.h"
#include "ui_FrmListDialog.h"
#include "ui_FrmNewCustomer.h"
#include "ui_FrmNewProduct.h"
#include "ui_FrmOptions.h"
#include "ui_FrmLogin.h"
#include "ui_FrmProgress.h"
#include "ui_FrmReportPreview.h"
#include "ui_FrmResetDayEnd.h"

namespace br {

namespace {

// The database editor's frame opens at its design size.
class FrmDataEdit2View : public FormView
{
public:
    using FormView::FormView;

protected:
    // In twips; at 15 to a pixel this is 1017 by 907 pixels.
    QSize openingSize() const override { return {pixels(15255), pixels(13605)}; }
};

// Builds the view of any table window. Nothing here depends on which table it is: the client size
// and the control places come from the design the form carries.
QWidget *dataTableView(Form &form)
{
    auto *table = dynamic_cast<FrmDataTable *>(&form);
    if (!table)
        return nullptr;
    const DataTableDesign &s = table->design();
    // Turns a design rectangle into a named place. The values stay in twips, and the name must be
    // that of the control meant to stand there.
    auto place = [](const char *name, const TwipRect &r) {
        return FormView::Place{QString::fromLatin1(name), r.left, r.top, r.width, r.height};
    };
    auto *view = new FormView(form);
    // lblError is given the same rectangle as fg, so the two lie over each other; a change to
    // fgPlace moves both.
    view->placeControls(s.clientWidth, s.clientHeight,
                        {place("Label1", s.headingPlace), place("Text1", s.helpPlace), place("fg", s.fgPlace),
                         place("fg2", s.fg2Place), place("lblError", s.fgPlace)});
    return view;
}

} // namespace

void registerTillViews(QtOperatorPrompt &prompt)
{
    // The main window is made without a parent, unlike the editors below that are given the dialog
    // owner.
    prompt.registerView(QStringLiteral("frmMain"), [](Form &form) -> QWidget * {
        auto *window = dynamic_cast<FrmMain *>(&form);
        return window ? new FrmMainView(*window) : nullptr;
    });
    prompt.registerView(QStringLiteral("frmLogin"), uiView<FrmLogin, Ui::FrmLogin>);
    prompt.registerView(QStringLiteral("frmListDialog"), uiView<FrmListDialog, Ui::FrmListDialog>);
    // The third template argument names a view class of the window's own, for windows whose
    // behaviour goes beyond their layout.
    prompt.registerView(QStringLiteral("frmReportPreview"),
                        uiView<FrmReportPreview, Ui::FrmReportPreview, FrmReportPreviewView>);
    prompt.registerView(QStringLiteral("frmBAXI"), uiView<FrmBAXI, Ui::FrmBAXI, FrmBAXIView>);
    prompt.registerView(QStringLiteral("frmDayEnd"), uiView<FrmDayEnd, Ui::FrmDayEnd>);
    prompt.registerView(QStringLiteral("frmResetDayEnd"), uiView<FrmResetDayEnd, Ui::FrmResetDayEnd>);
    prompt.registerView(QStringLiteral("frmEditValue"), uiView<FrmEditValue, Ui::FrmEditValue>);
    prompt.registerView(QStringLiteral("frmFindProduct"), uiView<FrmFindProduct, Ui::FrmFindProduct>);
    prompt.registerView(QStringLiteral("frmFindCustomer"), uiView<FrmFindCustomer, Ui::FrmFindCustomer>);
    prompt.registerView(QStringLiteral("frmFindOrder"), uiView<FrmFindOrder, Ui::FrmFindOrder>);
    prompt.registerView(QStringLiteral("frmOptions"), uiView<FrmOptions, Ui::FrmOptions>);
    prompt.registerView(QStringLiteral("frmNewCustomer"), uiView<FrmNewCustomer, Ui::FrmNewCustomer>);
    prompt.registerView(QStringLiteral("frmNewProduct"), uiView<FrmNewProduct, Ui::FrmNewProduct>);
    prompt.registerView(QStringLiteral("frmEditProduct"), uiView<FrmEditProduct, Ui::FrmEditProduct>);
    prompt.registerView(QStringLiteral("frmEditCustomer"), uiView<FrmEditCustomer, Ui::FrmEditCustomer>);
    prompt.registerView(QStringLiteral("frmEditTax"), uiView<FrmEditTax, Ui::FrmEditTax>);
    prompt.registerView(QStringLiteral("frmEditTrans"), [](Form &form) -> QWidget * {
        auto *window = dynamic_cast<FrmEditTrans *>(&form);
        if (!window)
            return nullptr;
        // Opens with a client area of 11070 by 5595 twips, 738 by 373 pixels at 15 to a pixel. The
        // listener keeps a bare pointer to the model, and the view a reference, so the model has
        // to outlive the view.
        auto *view = new PlacedView(*window, 11070, 5595,
                                    [window](const FrameGeometry &frame) { window->Form_Resize(frame); });
        // PlacedView's constructor makes no widgets, so without this call the window would have
        // none of its controls placed. FrmTimeChartView makes the same call in its own
        // constructor, which is why the factory below does not.
        view->place();
        return view;
    });
    // One factory serves both chart names: the two windows share a model class and a view class,
    // and differ only in the form handed in.
    const auto timeChart = [](Form &form) -> QWidget * {
        auto *window = dynamic_cast<FrmTimeChart *>(&form);
        return window ? new FrmTimeChartView(*window) : nullptr;
    };
    prompt.registerView(QStringLiteral("frmTimeChart"), timeChart);
    prompt.registerView(QStringLiteral("frmTimeChart2"), timeChart);
    // The cast only tests the type; the view itself works on the general Form. It is owned by the
    // dialog owner as found when the window is made.
    prompt.registerView(QStringLiteral("frmDataEdit2"), [](Form &form) -> QWidget * {
        return dynamic_cast<FrmDataEdit2 *>(&form) ? new FrmDataEdit2View(form, FormView::dialogOwner()) : nullptr;
    });
    // Each design is registered under its own name with the same function, which gets the design
    // back from the form. A design added to dataTableDesigns therefore needs no line here, as long
    // as its form is a FrmDataTable.
    for (const DataTableDesign &design : dataTableDesigns())
        prompt.registerView(QString::fromLatin1(design.name), dataTableView);
    prompt.registerView(QStringLiteral("frmKeyHelp"), uiView<FrmKeyHelp, Ui::FrmKeyHelp>);
    prompt.registerView(QStringLiteral("frmAbout"), uiView<FrmAbout, Ui::FrmAbout>);
    prompt.registerView(QStringLiteral("frmProgress"), uiView<FrmProgress, Ui::FrmProgress, FrmProgressView>);
}

} // namespace br
