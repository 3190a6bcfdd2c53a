# The button images and the program icon are drawn as SVG and turned into
# .ico files at build time, one file per picture with every size the
# program loads at the common screen resolutions (100 % to 200 %). ICO keeps
# the 32-bit colour with its alpha channel.
#
# parcella_images(<target>) generates the icons into
# <binary dir>/images and lets the target's resource script include them.

find_program(PARCELLA_IMAGEMAGICK NAMES magick convert REQUIRED)

set(PARCELLA_IMAGES_DIR ${CMAKE_CURRENT_LIST_DIR})

# parcella_svg_to_ico(<svg> <ico> <side of the SVG's view box> <sizes...>)
function(parcella_svg_to_ico svg ico view_box)
  set(layers)
  foreach(size IN LISTS ARGN)
    # Render at four times the size and average down: smooth edges without
    # the halo that a sharpening filter leaves on transparent borders.
    math(EXPR density "72 * ${size} * 4 / ${view_box}")
    list(APPEND layers "(" -density ${density} ${svg} -scale ${size}x${size} +repage ")")
  endforeach()
  add_custom_command(
    OUTPUT ${ico}
    COMMAND ${PARCELLA_IMAGEMAGICK} -background none ${layers} ${ico}
    DEPENDS ${svg} ${PARCELLA_IMAGES_DIR}/images.cmake
    COMMENT "Drawing ${ico}"
    VERBATIM)
endfunction()

function(parcella_images target)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/images)
  file(MAKE_DIRECTORY ${out})
  set(icons)
  # The button images in the order of their indexes 0 to 8.
  foreach(name target_folder merge split help info exit batch spare install)
    parcella_svg_to_ico(${PARCELLA_IMAGES_DIR}/${name}.svg ${out}/${name}.ico 16 16 20 24 32)
    list(APPEND icons ${out}/${name}.ico)
  endforeach()
  # The about dialog's button images, its indexes 0 to 4.
  foreach(name mail homepage ok new_version donate)
    parcella_svg_to_ico(${PARCELLA_IMAGES_DIR}/${name}.svg ${out}/${name}.ico 16 16 20 24 32)
    list(APPEND icons ${out}/${name}.ico)
  endforeach()
  parcella_svg_to_ico(${PARCELLA_IMAGES_DIR}/parcella.svg ${out}/parcella.ico 48 16 20 24 32 40 48 64)
  list(APPEND icons ${out}/parcella.ico)

  add_custom_target(${target}_images DEPENDS ${icons})
  add_dependencies(${target} ${target}_images)
  # windres looks for the files that the script names in its include path.
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
  set_property(SOURCE ${PROJECT_SOURCE_DIR}/resources/parcella.rc APPEND PROPERTY OBJECT_DEPENDS ${icons})
endfunction()
