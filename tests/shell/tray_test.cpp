/*
 * Tests the tray on a private session bus: menu labels, menu construction, registration with a
 * fake StatusNotifierWatcher host, the item's properties, clicks and quitting, removal and
 * re-registration after a host restart. The fixture builds a TrayController whose actions only
 * record calls and can be made to fail. A second bus connection plays the host, reading properties
 * and calling methods, and the tray's state object exposes the created icon. Each host-side call
 * goes through the icon's current bus name, so a tray must be created first.
 */
#include "shell/tray.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shell/app_flags.hpp"
#include "support/dbus_test_session.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::shell {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::call_and_pump;
using testing::CallResult;
using testing::pump_until;

// These are the D-Bus interface names the host side calls or reads on the watcher, the item and
// the menu.
constexpr const char* kWatcherInterface = "org.kde.StatusNotifierWatcher";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";

// English labels need the exact word "en". Upper case, a region suffix, "system" and the empty
// word all give the Chinese labels.
TEST(TrayMenuLabels, EnglishOnlyForTheExactLanguageEn) {
  const TrayMenuLabels english{"Show Vantrel", "Quit"};
  const TrayMenuLabels chinese{"显示主界面", "退出"};
  struct Case {
    const char* language;
    TrayMenuLabels labels;
  };
  for (const auto& c : std::vector<Case>{
           {"en", english}, {"zh", chinese}, {"system", chinese}, {"EN", chinese}, {"en-US", chinese}, {"", chinese}}) {
    EXPECT_EQ(tray_menu_labels_for_language(c.language), c.labels) << c.language;
  }
}

TEST(TrayMenuLabels, MenuHoldsShowThenQuit) {
  auto menu = build_tray_menu("Open", "Exit");
  ASSERT_TRUE(menu);
  EXPECT_THAT(*menu, ElementsAre(TrayMenuItem{"show", "Open"}, TrayMenuItem{"quit", "Exit"}));
  // A label that is not valid UTF-8 makes building the menu fail.
  EXPECT_FALSE(build_tray_menu("bad\xff", "Exit"));
  // Each underscore is doubled, so one becomes two and two become four, and the host shows them
  // literally.
  EXPECT_EQ(dbusmenu_label("Show_Vantrel__now"), "Show__Vantrel____now");
}

// The program's tray on a private session bus, with the fake tray host and a second connection that
// plays the host's part (reading properties, clicking).
class TrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TrayActions actions;
    // This records the reason it was called with, then fails with show_error_ when a test has set
    // one.
    actions.show_main_window = [this](std::string_view reason) -> std::expected<void, std::string> {
      shown_.emplace_back(reason);
      if (show_error_) return std::unexpected(*show_error_);
      return {};
    };
    // This counts quit events and notes when the last one came, so the quit tests can measure the
    // wait before the exit.
    actions.emit_quit_requested = [this]() -> std::expected<void, std::string> {
      ++quit_events_;
      quit_event_at_ = std::chrono::steady_clock::now();
      if (emit_error_) return std::unexpected(*emit_error_);
      return {};
    };
    actions.request_exit = [this](int code) {
      exits_.push_back(code);
      exit_at_ = std::chrono::steady_clock::now();
    };
    // The first timing value, 50 ms, is the fallback wait that the quit test checks as a lower
    // bound.
    tray_ = std::make_unique<TrayController>(state_, flags_, std::move(actions), TrayTiming{50ms, 2000ms});
  }

  // This starts the fake host, which refuses registrations when passed the flag, and waits until
  // it owns the watcher name.
  GSubprocess* start_host(bool refuse = false) {
    std::vector<std::string> argv{VANTREL_FAKE_SNI_WATCHER};
    if (refuse) argv.emplace_back("--refuse");
    GSubprocess* host = session_.start_child(argv);
    EXPECT_TRUE(pump_until([&] { return testing::name_has_owner(host_bus_.get(), kStatusNotifierWatcherName); }));
    return host;
  }

  void create(std::string_view style = "color", std::string_view language = "zh", double scale = 1.0) {
    tray_->create_tray(app_bus_.get(), style, language, scale);
  }

  std::string item_name() {
    auto icon = state_.icon.copy();
    return icon ? icon->bus_name() : std::string();
  }

  // This reads the watcher's list of registered items and returns nothing when the property cannot
  // be read. g_variant_get_strv returns only the array, whose strings belong to the variant, so
  // only the array is freed.
  std::vector<std::string> registered_items() {
    auto value = testing::get_property(host_bus_.get(), kStatusNotifierWatcherName, "/StatusNotifierWatcher",
                                       kWatcherInterface, "RegisteredStatusNotifierItems");
    std::vector<std::string> items;
    if (!value) return items;
    gsize count = 0;
    const gchar** strings = g_variant_get_strv(value.get(), &count);
    for (gsize i = 0; i < count; ++i) items.emplace_back(strings[i]);
    g_free(strings);
    return items;
  }

  // This lists every bus name and keeps those with the item prefix. A test uses it to see that an
  // icon's bus name was given back.
  std::vector<std::string> item_names_on_bus() {
    CallResult names = call_and_pump(host_bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus", "ListNames", nullptr, G_VARIANT_TYPE("(as)"));
    std::vector<std::string> found;
    if (!names) return found;
    GVariantIter* iter = nullptr;
    g_variant_get(names.reply.get(), "(as)", &iter);
    const gchar* name = nullptr;
    // "&s" borrows each string from the reply, so the copy into found is made before the iterator
    // moves on.
    while (g_variant_iter_next(iter, "&s", &name)) {
      if (std::string_view(name).starts_with("org.kde.StatusNotifierItem")) found.emplace_back(name);
    }
    g_variant_iter_free(iter);
    return found;
  }

  testing::VariantPtr item_property(const char* property) {
    return testing::get_property(host_bus_.get(), item_name().c_str(), kStatusNotifierItemPath, kItemInterface,
                                 property);
  }

  CallResult call_item(const char* method, GVariant* parameters) {
    return call_and_pump(host_bus_.get(), item_name().c_str(), kStatusNotifierItemPath, kItemInterface, method,
                         parameters);
  }

  CallResult click_menu_item(std::int32_t id) {
    return call_and_pump(host_bus_.get(), item_name().c_str(), kTrayMenuPath, kMenuInterface, "Event",
                         g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
  }

  struct Layout {
    std::uint32_t revision = 0;
    std::vector<std::int32_t> ids;
    std::vector<std::string> labels;
  };

  // The menu as a host reads it: the root's children with their labels.
  Layout menu_layout() {
    Layout layout;
    // GetLayout from the root id 0 with depth -1 and no property filter returns the whole tree
    // along with the menu's revision.
    CallResult reply = call_and_pump(host_bus_.get(), item_name().c_str(), kTrayMenuPath, kMenuInterface,
                                     "GetLayout", g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)),
                                     G_VARIANT_TYPE("(u(ia{sv}av))"));
    EXPECT_TRUE(reply) << reply.error;
    if (!reply) return layout;
    GVariant* children = nullptr;
    gint32 root = -1;
    // Only the revision, the root id and its children are taken; the root's own properties are
    // skipped.
    g_variant_get(reply.reply.get(), "(u(i@a{sv}@av))", &layout.revision, &root, nullptr, &children);
    EXPECT_EQ(root, 0);
    GVariantIter iter;
    g_variant_iter_init(&iter, children);
    GVariant* child = nullptr;
    while (g_variant_iter_next(&iter, "v", &child)) {
      gint32 id = 0;
      GVariant* props = nullptr;
      g_variant_get(child, "(i@a{sv}@av)", &id, &props, nullptr);
      const gchar* label = "";
      // A child without a label property is recorded with the empty label.
      g_variant_lookup(props, "label", "&s", &label);
      layout.ids.push_back(id);
      layout.labels.emplace_back(label);
      g_variant_unref(props);
      g_variant_unref(child);
    }
    g_variant_unref(children);
    return layout;
  }

  // Members are built in this order: the temporary dir, then the session using its path, then both
  // connections. tray_ comes last, so it is destroyed first, while the buses and the state and
  // flags it was given still exist.
  testing::TempDir dir_;
  testing::DbusTestSession session_{dir_.path()};
  testing::BusPtr app_bus_ = session_.connect();
  testing::BusPtr host_bus_ = session_.connect();
  TrayState state_;
  AppFlags flags_;
  std::vector<std::string> shown_;
  std::optional<std::string> show_error_;
  int quit_events_ = 0;
  std::optional<std::string> emit_error_;
  std::vector<int> exits_;
  std::chrono::steady_clock::time_point quit_event_at_;
  std::chrono::steady_clock::time_point exit_at_;
  std::unique_ptr<TrayController> tray_;
};

TEST_F(TrayTest, IconIsRegisteredWithTheTrayHost) {
  start_host();
  create("color", "zh", 1.0);
  ASSERT_TRUE(state_.available.load());
  ASSERT_FALSE(item_name().empty());
  // The watcher lists the item as its bus name followed by the item's object path.
  EXPECT_THAT(registered_items(), ElementsAre(item_name() + "/StatusNotifierItem"));

  // Hosts tell applications apart by the item's id, the tray icon's own "main".
  auto id = item_property("Id");
  ASSERT_TRUE(id);
  EXPECT_STREQ(g_variant_get_string(id.get(), nullptr), "main");

  auto tooltip = item_property("ToolTip");
  ASSERT_TRUE(tooltip);
  const gchar* title = nullptr;
  // The tooltip is (icon name, pixmaps, title, description); only the title is taken.
  g_variant_get(tooltip.get(), "(&s@a(iiay)&s&s)", nullptr, nullptr, &title, nullptr);
  EXPECT_STREQ(title, "Vantrel");

  auto is_menu = item_property("ItemIsMenu");  // left clicks come to us as Activate
  ASSERT_TRUE(is_menu);
  EXPECT_FALSE(g_variant_get_boolean(is_menu.get()));
  auto menu = item_property("Menu");
  ASSERT_TRUE(menu);
  EXPECT_STREQ(g_variant_get_string(menu.get(), nullptr), "/MenuBar");

  auto pixmaps = item_property("IconPixmap");
  ASSERT_TRUE(pixmaps);
  // At scale 1.0 there is a single 16-pixel image of 16 * 16 * 4 = 1024 bytes.
  ASSERT_EQ(g_variant_n_children(pixmaps.get()), 1u);
  testing::VariantPtr pixmap(g_variant_get_child_value(pixmaps.get(), 0));
  gint32 width = 0;
  gint32 height = 0;
  GVariant* bytes = nullptr;
  g_variant_get(pixmap.get(), "(ii@ay)", &width, &height, &bytes);
  EXPECT_EQ(width, 16);
  EXPECT_EQ(height, 16);
  EXPECT_EQ(g_variant_get_size(bytes), 16u * 16u * 4u);
  g_variant_unref(bytes);

  const Layout layout = menu_layout();
  // Menu ids start at 1, since 0 is the root: 1 is show and 2 is quit.
  EXPECT_THAT(layout.ids, ElementsAre(1, 2));
  EXPECT_THAT(layout.labels, ElementsAre("显示主界面", "退出"));
}

TEST_F(TrayTest, EnglishMenuAndRelabelling) {
  start_host();
  create("white", "en", 2.0);
  ASSERT_TRUE(state_.available.load());
  const Layout before = menu_layout();
  EXPECT_THAT(before.labels, ElementsAre("Show Vantrel", "Quit"));

  auto relabelled = build_tray_menu("Show_me", "Leave");
  ASSERT_TRUE(relabelled);
  // Setting a new menu on the live icon redoubles underscores and must raise the revision, so
  // hosts reread the layout.
  ASSERT_TRUE(state_.icon.copy()->set_menu(*relabelled).has_value());
  const Layout after = menu_layout();
  EXPECT_THAT(after.labels, ElementsAre("Show__me", "Leave"));
  EXPECT_GT(after.revision, before.revision);
}

TEST_F(TrayTest, NewImageIsAnnouncedToTheHost) {
  start_host();
  create("color", "zh", 1.0);
  ASSERT_TRUE(state_.available.load());
  int new_icons = 0;
  g_dbus_connection_signal_subscribe(
      host_bus_.get(), nullptr, kItemInterface, "NewIcon", kStatusNotifierItemPath, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer count) {
        ++*static_cast<int*>(count);
      },
      &new_icons, nullptr);
  // A round trip on the same connection: the bus has the subscription before the icon changes.
  ASSERT_TRUE(testing::name_has_owner(host_bus_.get(), item_name().c_str()));
  auto image = load_tray_icon("black", 2.0);
  ASSERT_TRUE(image);
  // Scale 2.0 gives a 32-pixel target, so the black set's 32-pixel image replaces the 16-pixel
  // one.
  ASSERT_TRUE(state_.icon.copy()->set_image(*image).has_value());
  EXPECT_TRUE(pump_until([&] { return new_icons == 1; }));

  auto pixmaps = item_property("IconPixmap");
  ASSERT_TRUE(pixmaps);
  testing::VariantPtr pixmap(g_variant_get_child_value(pixmaps.get(), 0));
  gint32 width = 0;
  g_variant_get(pixmap.get(), "(i@i@ay)", &width, nullptr, nullptr);
  EXPECT_EQ(width, 32);
}

TEST_F(TrayTest, LeftClickAndShowItemShowTheMainWindow) {
  start_host();
  create();
  ASSERT_TRUE(state_.available.load());

  ASSERT_TRUE(call_item("Activate", g_variant_new("(ii)", 10, 10)));
  EXPECT_THAT(shown_, ElementsAre("托盘图标"));

  // Middle click and the host's own menu request do nothing of ours.
  ASSERT_TRUE(call_item("SecondaryActivate", g_variant_new("(ii)", 10, 10)));
  ASSERT_TRUE(call_item("ContextMenu", g_variant_new("(ii)", 10, 10)));
  EXPECT_EQ(shown_.size(), 1u);

  show_error_ = "未找到主窗口";  // a failure is only logged
  // The failure from show_main_window does not reach the host: the Event call still succeeds.
  ASSERT_TRUE(click_menu_item(1));
  EXPECT_THAT(shown_, ElementsAre("托盘图标", "托盘图标"));
  EXPECT_EQ(quit_events_, 0);
  EXPECT_THAT(exits_, IsEmpty());
}

TEST_F(TrayTest, QuitHandsOverToTheInterfaceThenEndsTheProgramItself) {
  start_host();
  create();
  ASSERT_TRUE(state_.available.load());

  ASSERT_TRUE(click_menu_item(2));
  // Quitting marks the app as exiting before anything else, and then raises the quit event for the
  // interface.
  EXPECT_TRUE(flags_.app_exiting.load());
  EXPECT_EQ(quit_events_, 1);
  EXPECT_TRUE(pump_until([&] { return !exits_.empty(); }));
  EXPECT_THAT(exits_, ElementsAre(0));
  // The interface gets its chance first: the program ends itself only once the fallback's time is up.
  // A lower bound only, since a busy machine may run the timer late but never early.
  EXPECT_GE(exit_at_ - quit_event_at_, 50ms);
  EXPECT_THAT(shown_, IsEmpty());
}

TEST_F(TrayTest, QuitEndsAtOnceWhenTheInterfaceCannotBeTold) {
  start_host();
  create();
  ASSERT_TRUE(state_.available.load());
  emit_error_ = "no page";
  ASSERT_TRUE(click_menu_item(2));
  EXPECT_EQ(quit_events_, 1);
  // The exit comes before the Event call returns, with no wait.
  EXPECT_THAT(exits_, ElementsAre(0));
  // Waiting 150 ms, three times the fallback, shows that no fallback timer was left behind.
  pump_until([] { return false; }, 150ms);  // and no second exit from a fallback
  EXPECT_THAT(exits_, ElementsAre(0));
}

TEST_F(TrayTest, UnknownMenuItemDoesNothing) {
  start_host();
  create();
  ASSERT_TRUE(state_.available.load());
  // An unknown id fails the host's Event call; a click on the root id 0 has its result ignored and
  // must do nothing.
  EXPECT_FALSE(click_menu_item(99));
  click_menu_item(0);  // the root is no item to choose
  EXPECT_THAT(shown_, IsEmpty());
  EXPECT_EQ(quit_events_, 0);
  EXPECT_THAT(exits_, IsEmpty());
}

TEST_F(TrayTest, NoTrayWithoutAHostOrWhenTheHostRefuses) {
  // With no host, creation stops without an icon and without taking an item name on the bus.
  create();  // nobody owns the watcher name
  EXPECT_FALSE(state_.available.load());
  EXPECT_FALSE(state_.icon.copy());
  EXPECT_THAT(item_names_on_bus(), IsEmpty());

  start_host(/*refuse=*/true);
  create();
  EXPECT_FALSE(state_.available.load());
  EXPECT_FALSE(state_.icon.copy());
  EXPECT_THAT(item_names_on_bus(), IsEmpty());  // the name taken for the icon is given back
}

TEST_F(TrayTest, RemovalTakesTheIconOffTheHost) {
  start_host();
  create();
  ASSERT_TRUE(state_.available.load());
  ASSERT_THAT(registered_items(), ::testing::SizeIs(1));

  tray_->remove_tray();
  EXPECT_FALSE(state_.available.load());
  EXPECT_FALSE(state_.icon.copy());
  EXPECT_TRUE(pump_until([&] { return registered_items().empty(); }));
  EXPECT_THAT(item_names_on_bus(), IsEmpty());
  // A second removal on an empty tray must do nothing.
  tray_->remove_tray();  // nothing left to remove
}

TEST_F(TrayTest, RestartedHostGetsTheIconAgain) {
  GSubprocess* host = start_host();
  create();
  ASSERT_TRUE(state_.available.load());
  const std::string item = item_name() + "/StatusNotifierItem";

  session_.stop_child(host);
  ASSERT_TRUE(pump_until([&] { return !testing::name_has_owner(host_bus_.get(), kStatusNotifierWatcherName); }));
  start_host();
  // After the host restarts, the icon registers again under the same name and path, and it is the
  // only entry.
  EXPECT_TRUE(pump_until([&] { return registered_items() == std::vector<std::string>{item}; }));
}

}  // namespace
}  // namespace vantrel::shell
