/* A library that takes libcups' file name and has none of its functions: the spooler backend must find it
 * unusable and reach no scheduler, instead of calling what is not there. */
int tavtest_stand_in_cups;
