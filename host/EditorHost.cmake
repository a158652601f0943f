#The editor host(a frame on the host's own X connection and its event thread),
#part of the host library.
target_sources(vqhost_lib PRIVATE ${CMAKE_CURRENT_LIST_DIR} / EditorHost.cpp)
    target_link_libraries(vqhost_lib PUBLIC X11::X11)
