#!/usr/bin/perl
# Computes what ZEMART must hold after an evaluation run by reading the back office's journals
# and store table itself, through Perl's XBase (a reader that is not ours), and reads the
# ZEMART.DBF that the run wrote the same way. Prints one line per record, in record order:
#   EXP <field>|<field>|...   the record the journals call for
#   GOT <field>|<field>|...   the record in ZEMART.DBF
# Texts trimmed on the right, numbers with their field's decimals, dates YYYYMMDD.
#
# usage: zemart_expect.pl FOLDER FROM TO GROUP MAINJOURNAL STOREPRICE STORETABLE
#   FROM, TO as YYYYMMDD; GROUP the product-group filter ("" for all); MAINJOURNAL and STOREPRICE
#   0 or 1; STORETABLE MLAGER or ZLAGER ("" when the store is missing).
use strict;
use warnings;
use XBase;

my ($dir, $from, $to, $group, $withMain, $storePrice, $storeTable) = @ARGV;
die "usage: $0 FOLDER FROM TO GROUP MAINJOURNAL STOREPRICE STORETABLE\n" unless defined $storeTable;
$group =~ s/ +$//;

my @layout = (
    [KNUMM => 'N', 8, 0],   [DATUM => 'D', 8, 0],   [EMONAT => 'C', 2, 0],  [ARTNR => 'C', 13, 0],
    [EANNR => 'C', 13, 0],  [AGRUP => 'C', 13, 0],  [LIFHNR => 'N', 6, 0],  [LFNAME => 'C', 20, 0],
    [LFARTN => 'C', 13, 0], [RFLNUM => 'C', 13, 0], [EKPRE => 'N', 10, 2],  [PREIS => 'N', 10, 2],
    [ARTBE => 'C', 60, 0],  [ARTTX => 'C', 60, 0],  [BEST => 'N', 10, 2],   [ANZAL => 'N', 10, 0],
    [SORTE => 'C', 4, 0],   [STEUER => 'N', 6, 2],  [DATA => 'D', 8, 0],    [DATB => 'D', 8, 0],
);
my %dec = map { $_->[0] => $_->[3] } @layout;
my %width = map { $_->[0] => $_->[2] } @layout;

# The table's rule: half away from zero on the number's 15-significant-digit decimal value.
sub rounded {
    my ($x, $d) = @_;
    my $neg = $x < 0;
    my ($m, $f, $e) = sprintf("%.14e", abs $x) =~ /^(\d)\.(\d+)e([-+]\d+)$/ or die "odd number $x";
    my @digits = split //, $m . $f;
    my $intLen = $e + 1;
    my $keep = $intLen + $d;
    return "0" if $keep < 0;
    my @kept = @digits[0 .. ($keep < @digits ? $keep : scalar @digits) - 1];
    push @kept, (0) x ($keep - @digits) if $keep > @digits;
    if ($keep < @digits && $digits[$keep] >= 5) {
        my $i = $keep - 1;
        while ($i >= 0 && $kept[$i] == 9) { $kept[$i] = 0; --$i; }
        if ($i >= 0) { ++$kept[$i] } else { unshift @kept, 1; ++$intLen; }
    }
    my $int = '';
    my $frac = '';
    for my $i (0 .. $#kept) { if ($i < $intLen) { $int .= $kept[$i] } else { $frac .= $kept[$i] } }
    $int .= '0' x ($intLen - length $int) if $intLen > length $int;
    $frac = ('0' x (-$intLen)) . $frac if $intLen < 0;
    $int =~ s/^0+(?=\d)//;
    $int = '0' if $int eq '';
    my $text = $d > 0 ? "$int.$frac" : $int;
    my $zero = $text !~ /[1-9]/;
    return 0 + (($neg && !$zero ? '-' : '') . $text);
}

sub shown {
    my ($name, $type, $v) = @_;
    if ($type eq 'N') {
        my $t = sprintf("%.*f", $dec{$name}, defined $v && $v ne '' ? $v : 0);
        $t =~ s/^-(?=[0.]+$)//;
        return $t;
    }
    $v = '' unless defined $v;
    $v = substr($v, 0, $width{$name}) if $type eq 'C';
    $v =~ s/ +$//;
    return $v;
}

sub line_of {
    my ($rec) = @_;
    return join '|', map { shown($_->[0], $_->[1], $rec->{$_->[0]}) } @layout;
}

my (%byKey, @records);
my ($nStueck, $count) = (0, 0);

sub pass {
    my ($table, $dateField, $kind) = @_;
    my $t = XBase->new("$dir/$table.DBF") or die XBase->errstr;
    my @names = ($dateField, qw(ARTNR GRUPP ARTIKEL PREIS STEUER STINK ANZAL));
    push @names, 'RBTE' if $kind ne 'journal';
    push @names, 'RECH' if $kind eq 'notes';
    my @lines;
    for my $i (0 .. $t->last_record) {
        my ($deleted, @v) = $t->get_record($i, @names);
        next if $deleted;  # the back office removed the line
        my %l;
        @l{@names} = @v;
        $l{$_} = '' for grep { !defined $l{$_} } @names;
        next if $l{$dateField} lt $from || $l{$dateField} gt $to;
        $l{recno} = $i;
        push @lines, \%l;
    }
    # The date index: by date, equal dates in record order.
    for my $l (sort { $a->{$dateField} cmp $b->{$dateField} || $a->{recno} <=> $b->{recno} } @lines) {
        ++$count;
        next if $kind eq 'notes' && $l->{RECH} =~ /^R/;
        next if $l->{ARTNR} =~ /^[ \t\r\n]*$/;
        next if substr($l->{GRUPP}, 0, length $group) ne $group;
        my ($p, $s, $q) = map { $_ eq '' ? 0 : $_ } @$l{qw(PREIS STEUER ANZAL)};
        my $incl = $l->{STINK} ? 1 : 0;
        my $net = $incl ? $p / (100 + $s) * 100 : $p;
        my $gross = $incl ? $p : $p + $p / 100 * $s;
        if ($kind ne 'journal') {
            my $r = $l->{RBTE} eq '' ? 0 : $l->{RBTE};
            $net = $net - $net / 100 * $r;
            $gross = $gross - $gross / 100 * $r;
        }
        my ($key, $text) = ($l->{ARTNR}, $l->{ARTIKEL});
        (my $trimmed = $key) =~ s/ +$//;
        if (length $trimmed == 13 && $trimmed =~ /^2/) {
            ($key, $text) = ('- FOTOARB.I', 'Fotoarbeit Typ EAN');
        } elsif (length $trimmed == 8 && $trimmed =~ /^C.{6}C$/s) {
            ($key, $text) = ('- FOTOARB.II', 'Fotoarbeit Typ Codabar');
        }
        $key = substr($key, 0, 13);
        $key =~ s/ +$//;
        my $rec = $byKey{$key};
        unless ($rec) {
            $rec = {ARTNR => $key, AGRUP => $l->{GRUPP}, ARTBE => $text, DATA => $from, DATB => $to,
                    STEUER => rounded($s, 2), PREIS => 0, EKPRE => 0, ANZAL => 0, KNUMM => 0,
                    LIFHNR => 0, BEST => 0};
            $byKey{$key} = $rec;
            push @records, $rec;
        }
        $rec->{PREIS} = rounded($rec->{PREIS} + $gross * $q, 2);
        $rec->{EKPRE} = rounded($rec->{EKPRE} + $net * $q, 2);
        $rec->{ANZAL} = rounded($rec->{ANZAL} + $q, 0);
        $rec->{DATUM} = $l->{$dateField};
        $nStueck += $q;
    }
}

if ($from le $to) {
    pass('RECHDAT', 'DATUM', 'invoices');
    pass('LIEFER', 'DATUM', 'notes') if -e "$dir/LIEFER.DBF";
    pass('HJOURN', 'KDAT', 'journal') if $withMain && -e "$dir/HJOURN.DBF";
    pass('KJOURN', 'KDAT', 'journal');
}

if ($storeTable ne '') {
    my $t = XBase->new("$dir/$storeTable.DBF") or die XBase->errstr;
    my %store;
    for my $i (0 .. $t->last_record) {
        my ($deleted, @v) = $t->get_record($i, qw(ARTNUM LIFERANT LIBNR1 ZUGA ABGA TEX1 PREIS));
        my %s;
        @s{qw(ARTNUM LIFERANT LIBNR1 ZUGA ABGA TEX1 PREIS)} = map { defined $_ ? $_ : '' } @v;
        $store{$s{ARTNUM}} //= \%s;  # the first of equal keys, as a seek finds it
    }
    for my $rec (@records) {
        if (my $s = $store{$rec->{ARTNR}}) {
            $rec->{LFNAME} = $s->{LIFERANT};
            $rec->{LFARTN} = $s->{LIBNR1};
            $rec->{RFLNUM} = $s->{LIBNR1};
            $rec->{BEST} = rounded(($s->{ZUGA} || 0) - ($s->{ABGA} || 0), 2);
            $rec->{EANNR} = $s->{ARTNUM};
            $rec->{ARTTX} = $s->{TEX1};
            $rec->{PREIS} = rounded(($s->{PREIS} || 0) * $rec->{ANZAL}, 2) if $storePrice;
        }
        $rec->{EMONAT} = sprintf("%2d", substr($from, 4, 2));
    }
}

if (@records) {
    my ($first) = sort { sprintf("%-13s", $a->{ARTNR}) cmp sprintf("%-13s", $b->{ARTNR}) } @records;
    $first->{KNUMM} = rounded($nStueck, 0);
}

print "EXP ", line_of($_), "\n" for @records;
print "COUNT $count\n";

my $z = XBase->new("$dir/ZEMART.DBF") or die XBase->errstr;
my @names = map { $_->[0] } @layout;
for my $i (0 .. $z->last_record) {
    my ($deleted, @v) = $z->get_record($i, @names);
    my %rec;
    @rec{@names} = @v;
    print "GOT ", ($deleted ? "*" : ""), line_of(\%rec), "\n";
}
