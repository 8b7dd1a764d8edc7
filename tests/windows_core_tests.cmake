# The tests for Windows, run under wine: one test a program, each started once through the
# cross-compiling emulator. A program that crashes under wine may still end with status 0 (wine's
# debugger takes the crash), so a run passes only when GoogleTest says every test passed.
function(q3al_add_core_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS ${name} TIMEOUT 300 ENVIRONMENT "WINEDEBUG=-all;SDL_AUDIODRIVER=dummy"
    PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] [0-9]+ tests?\\."
    FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]")
endfunction()

q3al_add_core_test(state_test SOURCES state/text_test.cpp state/console_commands_test.cpp LIBS q3al_state)
q3al_add_core_test(channel_test
  SOURCES channel/console_text_test.cpp channel/windows_command_line_test.cpp
          channel/command_queue_test.cpp channel/exec_failure_test.cpp channel/game_channel_test.cpp
          channel/log_console_test.cpp
  LIBS q3al_channel q3al_log_console q3al_test_support q3al_step_driver)
add_dependencies(channel_test qgame_sim)
target_compile_definitions(channel_test PRIVATE Q3AL_ENGINE_SIM_PATH="$<TARGET_FILE:qgame_sim>")
q3al_add_core_test(launcher_test
  SOURCES launcher/instance_lock_test.cpp launcher/command_line_test.cpp launcher/windows_text_test.cpp
          launcher/timer_test.cpp
  LIBS q3al_launcher q3al_test_support)
add_dependencies(launcher_test qgame_sim)
target_compile_definitions(launcher_test PRIVATE Q3AL_ENGINE_SIM_PATH="$<TARGET_FILE:qgame_sim>")
q3al_add_core_test(tracking_test
  SOURCES tracking/map_lists_test.cpp tracking/line_handler_test.cpp tracking/launch_patterns_test.cpp
          tracking/conversation_test.cpp tracking/media_control_test.cpp tracking/engine_lines_test.cpp tracking/key_messages_test.cpp
  LIBS q3al_tracking q3al_step_driver)
q3al_add_core_test(player_test SOURCES player/player_test.cpp LIBS q3al_player q3al_step_driver)
q3al_add_core_test(menu_behaviour_test SOURCES textmenu/menu_behaviour_test.cpp LIBS q3al_menu_behaviour)
q3al_add_core_test(modselect_test SOURCES modselect/mod_discovery_test.cpp LIBS q3al_modselect q3al_test_support)
