# Makes the folder `folder` afresh: empty, whatever it held before.
# cmake -Dfolder=PATH -P fresh_folder.cmake
file(REMOVE_RECURSE "${folder}")
file(MAKE_DIRECTORY "${folder}")
