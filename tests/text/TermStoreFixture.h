#pragma once

#include "text/TermStore.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <memory>

// A store that starts from empty preferences (or from what a test puts there first).
class TermStoreFixture : public ::testing::Test {
protected:
    void SetUp() override { settings().clear(); }

    static QSettings settings()
    {
        return QSettings(QStringLiteral("Velnora"), QStringLiteral("Velnora"));
    }
    velnora::TermStore& store()
    {
        if (!m_store)
            m_store = std::make_unique<velnora::TermStore>();
        return *m_store;
    }
    velnora::TermStore& reopen()
    {
        m_store = std::make_unique<velnora::TermStore>();
        return *m_store;
    }

private:
    std::unique_ptr<velnora::TermStore> m_store;
};
