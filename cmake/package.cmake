# The Debian packages: "oriselle-cli", the command-line tool alone (linked
# statically, with its chart's text face built in: it needs no shared
# library, no Qt and no font), and "oriselle", the windows with their desktop
# entries, icons and software-centre description, which brings the tool
# along. Everything under /usr. Dependencies on shared libraries come from
# dpkg-shlibdeps; the Japanese texts of the windows and their chart need a
# Japanese font.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME oriselle)
set(CPACK_PACKAGE_VENDOR "Oriselle developers")
set(CPACK_PACKAGE_CONTACT "Oriselle developers <dev@oriselle.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "current-voltage characteristic of a solar cell")
set(CPACK_PACKAGE_DESCRIPTION
  "Oriselle computes, plots and summarises the current-voltage (I-V)
characteristic of a solar cell from the single-diode model: the curve and
nine figures (short-circuit current, open-circuit voltage, maximum power,
fill factor, efficiency, the current and voltage at maximum power and the
resistances at open and short circuit).
.
The package holds the Oriselle window and, when built, the Oriselle Lab
window, which fits the exact model to a measured curve; it brings the
command-line tool oriselle-cli (figures as text or JSON, the curve as CSV,
the chart as PNG, batches of parameter sets from CSV) along.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://github.com/oriselle/oriselle")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The build keeps its debugging information; the package does not need it.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # oriselle_VERSION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli)
if(TARGET oriselle OR TARGET oriselle-lab)
  list(APPEND CPACK_COMPONENTS_ALL desktop)
endif()
set(CPACK_DEBIAN_CLI_PACKAGE_NAME oriselle-cli)
set(CPACK_DEBIAN_CLI_DESCRIPTION
  "oriselle-cli computes the current-voltage (I-V) characteristic of a solar
cell from the single-diode model without a window: the nine figures as text
or JSON, the curve as CSV, the chart as PNG, and batches of parameter sets
from CSV on every core. It needs no graphical libraries.")
if(TARGET oriselle_python)
  list(APPEND CPACK_COMPONENTS_ALL python)
endif()
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-oriselle)
set(CPACK_DEBIAN_PYTHON_DESCRIPTION
  "The module oriselle gives Python the exact single-diode model of solar cells
and modules on numpy arrays: the figures of a device (singlediode), its current
at a voltage and its voltage at a current, the De Soto and CEC translation to
any irradiance and temperature, the fit of a datasheet and the solution of
arrays under uneven sun, on every core.")
# dpkg-shlibdeps finds the C++ runtime; the interpreter and numpy it cannot.
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3 (>= 3.11), python3 (<< 3.12), python3-numpy")
set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME oriselle)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS "fonts-ipafont-gothic, oriselle-cli (= ${PROJECT_VERSION})")

include(CPack)
