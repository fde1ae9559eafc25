#!/usr/bin/perl
# Dumps a DBF table through Perl's XBase, a reader that is not ours: a line with the field
# types, then one line per record, "deleted|value|value...". Texts come hex-encoded (XBase cuts
# trailing blanks), numbers with six decimals, empty values as "-".
use strict;
use warnings;
use XBase;

my ($file) = @ARGV;
die "usage: $0 file.dbf\n" unless defined $file;
my $table = XBase->new($file) or die XBase->errstr;
my @types = $table->field_types;
print join('|', @types), "\n";
for my $i (0 .. $table->last_record) {
    my ($deleted, @values) = $table->get_record($i) or die $table->errstr;
    my @out = ($deleted ? '1' : '0');
    for my $k (0 .. $#values) {
        my $v = $values[$k];
        if (!defined $v) {
            push @out, '-';
        } elsif ($types[$k] eq 'N') {
            push @out, sprintf('%.6f', $v);
        } elsif ($types[$k] eq 'C' || $types[$k] eq 'M') {
            push @out, unpack('H*', $v);
        } else {
            push @out, $v;
        }
    }
    print join('|', @out), "\n";
}
