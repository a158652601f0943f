// The listener switchboard: who receives a record, in which order, with the
// record's lock held, and what happens when listeners change the list during
// a delivery.
#include <gtest/gtest.h>  // before Xlib, whose macros clash with it

#include "framework/gui/windows/SControl.h"
#include "framework/gui/windows/SEventManager.h"
#include "framework/threading/SMutexID.h"

#include <functional>
#include <vector>

using vorn::gui::SControl;
using vorn::gui::SEvent;
using vorn::gui::SEventManager;

namespace {

// Shared by every listener in a test, so one vector shows the order across listeners. It holds
// plain addresses that are only compared, never followed.
std::vector<SControl*> order;

// A listener that notes each record and may act during its delivery.
class Listener : public SControl {
public:
    void ParseEvent(SEvent* record) override
    {
        order.push_back(this);
        // Stored as a copy, because the record belongs to the test, which may change it and
        // deliver it again.
        records.push_back(*record);
        lockHeld.push_back(record->lock != nullptr && record->lock->IsLocked());
        if (during) during(record);
    }

    std::vector<SEvent> records;
    std::vector<bool> lockHeld;
    // Empty by default, in which case the listener only takes notes.
    std::function<void(SEvent*)> during;
};

class Switchboard : public ::testing::Test {
protected:
    // The vector outlives each test, so without this it would still hold addresses of listeners
    // already destroyed.
    void SetUp() override { order.clear(); }
};

TEST_F(Switchboard, TypesOutsideTheRangeDoNothing)
{
    SEventManager manager;
    Listener a;
    for (int type : {-1, 13, 1000}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(manager.EnableListener(&a, type), -1);
        EXPECT_EQ(manager.GetEventHandler(type), nullptr);
        // Nothing is returned here, so the effect is checked through EventHandled, and by the
        // later loop that finds no valid type switched on by mistake.
        manager.EnableHandler(type);
        EXPECT_FALSE(manager.EventHandled(type));
        SEvent record;
        record.type = type;
        EXPECT_EQ(manager.Deliver(&record), 0);
    }
    EXPECT_EQ(manager.Deliver(nullptr), 0);
    for (int type = 0; type < vorn::gui::EVENT_TYPE_COUNT; ++type) {
        EXPECT_EQ(manager.GetEventHandler(type)->type, type);
        EXPECT_FALSE(manager.EventHandled(type));
    }
    EXPECT_TRUE(a.records.empty());
}

TEST_F(Switchboard, EachListenerOnceInRegistrationOrder)
{
    SEventManager manager;
    Listener a, b, c;
    // The result is the listener's position in that type's list: b gets 0, a gets 1, and b again
    // gets its old 0 instead of a second entry.
    EXPECT_EQ(manager.EnableListener(&b, 3), 0);
    EXPECT_EQ(manager.EnableListener(&a, 3), 1);
    EXPECT_EQ(manager.EnableListener(&b, 3), 0);  // already there
    EXPECT_EQ(manager.EnableListener(nullptr, 3), -1);
    // Each type has a list of its own, so c starts at 0 here although type 3 already holds two
    // listeners.
    EXPECT_EQ(manager.EnableListener(&c, 4), 0);
    manager.EnableListener(&c, 3);
    manager.DisableListener(&a, 3);
    manager.DisableListener(&a, 3);  // not there any more: nothing

    SEvent record;
    record.Fill(3, 1, 42, 0.5f, nullptr, &a, nullptr);
    // Type 3 went from b, a, c to b, c, so two deliveries are counted. The sender a gets nothing,
    // since being named in a record is not a registration.
    EXPECT_EQ(manager.Deliver(&record), 2);
    EXPECT_EQ(order, (std::vector<SControl*>{&b, &c}));
    EXPECT_EQ(b.records.at(0).second, 42);
    EXPECT_EQ(b.records.at(0).fvalue, 0.5f);
    EXPECT_EQ(b.records.at(0).sender, &a);
}

TEST_F(Switchboard, AListenerAddedDuringDeliveryReceivesTheSameRecord)
{
    SEventManager manager;
    Listener first, late;
    first.during = [&](SEvent*) { manager.EnableListener(&late, 5); };
    manager.EnableListener(&first, 5);
    SEvent record;
    record.type = 5;
    // The list grows from one to two while the first listener runs, so the walk has to look at the
    // length again after each call.
    EXPECT_EQ(manager.Deliver(&record), 2);
    EXPECT_EQ(order, (std::vector<SControl*>{&first, &late}));
}

TEST_F(Switchboard, AListenerRemovingItselfDoesNotStepPastTheEnd)
{
    SEventManager manager;
    Listener only;
    only.during = [&](SEvent*) { manager.DisableListener(&only, 6); };
    manager.EnableListener(&only, 6);
    SEvent record;
    record.type = 6;
    // The list is empty once the call returns, yet that call still counts; the second delivery
    // finds nobody.
    EXPECT_EQ(manager.Deliver(&record), 1);
    EXPECT_EQ(manager.Deliver(&record), 0);
}

TEST_F(Switchboard, TheRecordsLockIsHeldAroundEachListener)
{
    SEventManager manager;
    Listener a, b;
    vorn::threading::SMutexID lock;
    manager.EnableListener(&a, 7);
    manager.EnableListener(&b, 7);
    // A listener that clears the record's lock still has the lock it was given released.
    a.during = [](SEvent* record) { record->lock = nullptr; };
    SEvent record;
    record.Fill(7, 0, 0, 0.0f, nullptr, nullptr, &lock);
    manager.Deliver(&record);
    EXPECT_EQ(a.lockHeld, std::vector<bool>{true});
    EXPECT_EQ(b.lockHeld, std::vector<bool>{false});  // its record no longer names a lock
    EXPECT_FALSE(lock.IsLocked());

    // Listeners get the record itself, so a's change outlasted the delivery and the lock must be
    // set again.
    record.lock = &lock;
    a.during = nullptr;
    manager.Deliver(&record);
    EXPECT_EQ(b.lockHeld.back(), true);
    EXPECT_FALSE(lock.IsLocked());
}

TEST_F(Switchboard, ControlsSendThroughTheirOwnManager)
{
    Listener sender, receiver;
    receiver.EnableEventHandler(3);
    EXPECT_TRUE(receiver.EventHandled(3));
    // The entry goes into the sender's list, which is why the removal below is also made on the
    // sender.
    sender.AddEventListener(&receiver, 3);
    EXPECT_EQ(sender.SendEvent(3, 1, 9, 0.0f, nullptr, &sender, nullptr), 1);
    EXPECT_EQ(sender.SendEvent(13, 1, 9, 0.0f, nullptr, &sender, nullptr), 0);
    EXPECT_EQ(sender.SendEvent(-1, 1, 9, 0.0f, nullptr, &sender, nullptr), 0);
    // Only the type 3 send may have arrived; stopping here also keeps the indexing below within
    // bounds.
    ASSERT_EQ(receiver.records.size(), 1u);
    EXPECT_EQ(receiver.records[0].second, 9);
    EXPECT_EQ(receiver.records[0].sender, &sender);
    sender.RemoveEventListener(&receiver, 3);
    EXPECT_EQ(sender.SendEvent(3, 1, 9, 0.0f, nullptr, &sender, nullptr), 0);
}

}  // namespace
