# The rooms check on scratch copies of the sources: the tree as it is passes; a planted loop
# (island -> popover -> maps -> island) and a planted include from settings up into the forms, quoted
# or in angle brackets, each fail it, with a message that names them.
#   cmake -DSOURCE_DIR=<repository>/src -DCHECK=<check_rooms.cmake> -DSCRATCH=<folder> -P check_rooms_test.cmake
cmake_minimum_required(VERSION 3.25)
foreach(variable IN ITEMS SOURCE_DIR CHECK SCRATCH)
    if(NOT ${variable})
        message(FATAL_ERROR "${variable} is not set")
    endif()
endforeach()

set(failures 0)

# Runs the check on a fresh copy of the sources with `planted` (pairs of file and include) added;
# `expect_pass` or else the text its output must hold.
function(check_copy name expect_pass expected)
    set(copy "${SCRATCH}/${name}")
    file(REMOVE_RECURSE "${copy}")
    file(COPY "${SOURCE_DIR}/" DESTINATION "${copy}/src" FILES_MATCHING PATTERN "*.h" PATTERN "*.cpp")
    set(pairs ${ARGN})
    while(pairs)
        list(POP_FRONT pairs file included)
        # An include given in angle brackets is planted in that form, any other one quoted.
        if(included MATCHES "^<")
            file(WRITE "${copy}/src/${file}" "#pragma once\n\n#include ${included}\n")
        else()
            file(WRITE "${copy}/src/${file}" "#pragma once\n\n#include \"${included}\"\n")
        endif()
    endwhile()
    execute_process(COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${copy}/src" -P "${CHECK}"
                    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    set(output "${out}${err}")
    file(REMOVE_RECURSE "${copy}")
    if(expect_pass)
        if(NOT result EQUAL 0)
            message(SEND_ERROR "${name}: the check failed on the tree as it is:\n${output}")
            set(failures 1 PARENT_SCOPE)
        endif()
        return()
    endif()
    if(result EQUAL 0)
        message(SEND_ERROR "${name}: the check passed:\n${output}")
        set(failures 1 PARENT_SCOPE)
        return()
    endif()
    string(REGEX REPLACE "[ \t\r\n]+" " " flat "${output}")
    string(FIND "${flat}" "${expected}" at)
    if(at EQUAL -1)
        message(SEND_ERROR "${name}: the check failed without saying \"${expected}\":\n${output}")
        set(failures 1 PARENT_SCOPE)
    else()
        message(STATUS "${name}: fails as it should (${expected})")
    endif()
endfunction()

check_copy(as-it-is TRUE "")
# The maps include the island, which includes the popover, which includes the maps.
check_copy(planted-loop FALSE "loop of includes: ui/island -> ui/popover -> ui/maps -> ui/island"
           ui/maps/PlantedLoop.h ui/island/NotchIslandView.h)
check_copy(planted-upward FALSE "settings includes ui/forms, which is not below it"
           settings/PlantedUpward.h ui/forms/FormLabel.h)
# The same upward include in the angle-bracket form.
check_copy(planted-upward-angle FALSE "settings includes ui/forms, which is not below it"
           settings/PlantedUpwardAngle.h <ui/forms/FormLabel.h>)
# A new folder must be given its place.
check_copy(planted-room FALSE "room ui/planted has no place in the order"
           ui/planted/Planted.h ui/kit/Palette.h)

if(failures)
    message(FATAL_ERROR "the rooms check does not catch what it should")
endif()
