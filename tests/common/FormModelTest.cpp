/*
 * Takes three windows through construction, unloading, showing, hiding and destruction, and checks
 * along the way which names the class-wide list of loaded forms gives, and in what order.
 */
#include "FormModel.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

using namespace br;

namespace {

QStringList loadedNames()
{
    QStringList names;
    for (const FormModel *form : FormModel::loadedForms())
        names << form->name();
    return names;
}

TEST(LoadedForms, FollowLoadUnloadShowAndDestruction)
{
    // A form still loaded from elsewhere in the process would upset the exact lists below, so the
    // test stops here.
    ASSERT_TRUE(FormModel::loadedForms().empty());
    FormModel main(QStringLiteral("frmMain"));
    // Held by pointer so that it can be destroyed midway while the other two live on.
    auto find = std::make_unique<FormModel>(QStringLiteral("frmFindProduct"));
    FormModel edit(QStringLiteral("frmEditProduct"));
    EXPECT_EQ(loadedNames(), (QStringList{"frmMain", "frmFindProduct", "frmEditProduct"}));

    main.unload();
    EXPECT_FALSE(FormModel::isLoaded(&main));
    EXPECT_EQ(loadedNames(), (QStringList{"frmFindProduct", "frmEditProduct"}));

    // Showing an unloaded window loads it again, at the end of the list;
    // hiding a loaded one keeps it loaded.
    main.setVisible(true);
    edit.setVisible(true);
    edit.setVisible(false);
    EXPECT_EQ(loadedNames(), (QStringList{"frmFindProduct", "frmEditProduct", "frmMain"}));

    // Destroyed while still loaded: a pointer left in the list would dangle when loadedNames()
    // reads it.
    find.reset();
    EXPECT_EQ(loadedNames(), (QStringList{"frmEditProduct", "frmMain"}));
    // Asserted, since front() needs a list that is not empty.
    ASSERT_EQ(FormModel::loadedForms(QStringLiteral("frmMain")).size(), 1u);
    EXPECT_EQ(FormModel::loadedForms(QStringLiteral("frmMain")).front(), &main);
    EXPECT_TRUE(FormModel::loadedForms(QStringLiteral("frmmain")).empty()); // names compared exactly
}

} // namespace
